/*
 * Walks the clauses of a query down to the nodes in their patterns and tests the labels and
 * property keys found there against the graph. Nodes of read patterns go to check_match_node and
 * nodes of CREATE and MERGE go to check_created_node, the element type of the span picking the
 * overload. UNION parts, CALL bodies and EXISTS conditions lead back into the walk functions, so
 * the nesting of the query becomes recursion here. Each level returns an error as soon as it gets
 * one, so the caller sees the first refusal in walk order.
 */
#include "engine/graph/cypher/binder/node_type_validation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/closest_name.h"
#include "engine/graph/cypher/binder/pattern_property_check.h"
#include "engine/graph/cypher/binder/predicate_leaves.h"
#include "engine/graph/cypher/binder/schema_names.h"

namespace tarnel::engine::cypher {
namespace {

// The node type names of the type index and the metadata, in byte order without repeats.
std::vector<std::string> valid_node_types(const DirGraph& graph) {
  std::vector<std::string> types;
  for (std::string_view name : collect_node_type_names(graph.type_index)) {
    if (type_index_contains(graph.type_index, name)) types.emplace_back(name);
  }
  for (const auto& [name, properties] : *graph.node_type_metadata) types.push_back(name);
  std::ranges::sort(types);
  // unique drops only neighbouring repeats, which is why the sort comes first, and it hands back
  // the leftover tail to erase. With City and Person in the index and Person in the metadata, the
  // sorted City, Person, Person ends as City, Person.
  const auto repeats = std::ranges::unique(types);
  types.erase(repeats.begin(), repeats.end());
  return types;
}

// The name list is collected and sorted anew for each refusal, so a check that passes does not pay
// for it.
EngineError::Schema unknown_node_type(const DirGraph& graph, std::string_view label) {
  const std::vector<std::string> types = valid_node_types(graph);
  return EngineError::Schema{SchemaErrorKind::UnknownNodeType,
                             fmt::format("Unknown node type '{}'.{}\n  Valid types: {}", label,
                                         closest_name_hint(label, types), fmt::join(types, ", "))};
}

NodeTypeCheck check_locked_labels(const DirGraph& graph, const NodePattern& node) {
  const auto check = [&](std::string_view label) -> NodeTypeCheck {
    if (node_label_known(graph, label)) return {};
    return std::unexpected(unknown_node_type(graph, label));
  };
  // Alternatives take the place of node_type here, while the extra labels below are checked in
  // both cases.
  if (node.alt_labels) {
    for (const std::string& label : *node.alt_labels) {
      if (auto checked = check(label); !checked) return checked;
    }
  } else if (node.node_type) {
    if (auto checked = check(*node.node_type); !checked) return checked;
  }
  for (const std::string& label : node.extra_labels) {
    if (auto checked = check(label); !checked) return checked;
  }
  return {};
}

NodeTypeCheck check_match_node(const DirGraph& graph, const NodePattern& node) {
  // Without the lock an unknown label is let through, and if the metadata has no entry for it, its
  // property keys pass as well.
  if (graph.schema_locked) {
    if (auto checked = check_locked_labels(graph, node); !checked) return checked;
  }
  if (!node.properties) return {};
  // This label is the one a property refusal names. A node with neither a type nor an alternative
  // has nothing to test its keys against and passes.
  const std::string* label = node.node_type ? &*node.node_type
                             : node.alt_labels && !node.alt_labels->empty()
                                 ? &node.alt_labels->front()
                                 : nullptr;
  if (label == nullptr) return {};
  for (const auto& [key, condition] : *node.properties) {
    auto checked = check_pattern_property_known(graph, *label, key);
    if (checked || !node.alt_labels) {
      if (!checked) return checked;
      continue;
    }
    // With node_type unset and the alternatives A and B, a key x that A lacks is still accepted
    // when B knows it. If neither does, the error returned is the one already built for A, so the
    // message lists A's properties.
    const bool any_accepts = std::ranges::any_of(*node.alt_labels, [&](const std::string& alt) {
      return check_pattern_property_known(graph, alt, key).has_value();
    });
    if (!any_accepts) return checked;
  }
  return {};
}

bool is_null_literal(const Expression& expression) {
  const auto* literal = expression.as<Expression::Literal>();
  return literal != nullptr && literal->value.is_null();
}

NodeTypeCheck check_created_node(const DirGraph& graph, const CreateNodePattern& node) {
  // The label itself is not tested, even with a locked schema; it only selects the properties to
  // compare with.
  if (!node.label || node.properties.empty()) return {};
  for (const auto& [key, value] : node.properties) {
    auto checked = check_pattern_property_known(graph, *node.label, key);
    if (checked) continue;
    if (is_null_literal(value)) {
      // format finishes a new string from the old message before the assignment replaces it, so
      // the field can be read and written in one statement.
      checked.error().message = fmt::format(
          "{}\n  The value supplied for '{}' was null. If this key came from a data row rather "
          "than a typo, MERGE cannot key on null \u2014 filter the row or supply a value.",
          checked.error().message, key);
    }
    return checked;
  }
  return {};
}

NodeTypeCheck check_patterns(const DirGraph& graph, const std::vector<Pattern>& patterns) {
  for (const Pattern& pattern : patterns) {
    if (auto checked = validate_node_types(graph, pattern.elements); !checked) return checked;
  }
  return {};
}

NodeTypeCheck check_optional_where(const DirGraph& graph, const std::optional<WhereClause>& where) {
  if (!where) return {};
  return walk_validate_predicate_node_types(where->predicate, graph);
}

NodeTypeCheck check_clause(const DirGraph& graph, const Clause& clause) {
  return std::visit(
      [&](const auto& c) -> NodeTypeCheck {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Clause::Match> ||
                      std::is_same_v<T, Clause::OptionalMatch>) {
          if (auto checked = check_patterns(graph, c.clause.patterns); !checked) return checked;
          return check_optional_where(graph, c.clause.where_clause);
        } else if constexpr (std::is_same_v<T, Clause::Where> ||
                             std::is_same_v<T, Clause::Filter>) {
          return walk_validate_predicate_node_types(c.clause.predicate, graph);
        } else if constexpr (std::is_same_v<T, Clause::With>) {
          return check_optional_where(graph, c.clause.where_clause);
        } else if constexpr (std::is_same_v<T, Clause::Union>) {
          return walk_validate_node_types(c.clause.query->clauses, graph);
        } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
          return walk_validate_node_types(c.body->clauses, graph);
        } else if constexpr (std::is_same_v<T, Clause::Create>) {
          for (const CreatePattern& pattern : c.clause.patterns) {
            if (auto checked = validate_node_types(graph, pattern.elements); !checked) {
              return checked;
            }
          }
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Merge>) {
          return validate_node_types(graph, c.clause.pattern.elements);
        } else {
          // Clause kinds without a branch above pass unchecked. A new kind that carries patterns
          // or a predicate compiles without complaint and lands here, so it needs a branch of its
          // own.
          return {};
        }
      },
      clause.kind);
}

}  // namespace

NodeTypeCheck validate_node_types(const DirGraph& graph, std::span<const PatternElement> elements) {
  for (const PatternElement& element : elements) {
    if (const NodePattern* node = element.node()) {
      if (auto checked = check_match_node(graph, *node); !checked) return checked;
    }
  }
  return {};
}

NodeTypeCheck validate_node_types(const DirGraph& graph, std::span<const CreateElement> elements) {
  for (const CreateElement& element : elements) {
    if (const auto* node = std::get_if<CreateNodePattern>(&element.kind)) {
      if (auto checked = check_created_node(graph, *node); !checked) return checked;
    }
  }
  return {};
}

NodeTypeCheck walk_validate_node_types(const std::vector<Clause>& clauses, const DirGraph& graph) {
  // A UNION part or a CALL body enters here again through check_clause and takes native stack for
  // each level of nesting, hence maybe_grow around the loop.
  return maybe_grow([&]() -> NodeTypeCheck {
    for (const Clause& clause : clauses) {
      if (auto checked = check_clause(graph, clause); !checked) return checked;
    }
    return {};
  });
}

NodeTypeCheck walk_validate_predicate_node_types(const Predicate& predicate,
                                                 const DirGraph& graph) {
  NodeTypeCheck outcome;
  // Returning false stops the walk, so a later leaf cannot overwrite an error in outcome, and the
  // walker's own result can be ignored. In a OR EXISTS p OR EXISTS q, the leaf a leaves outcome a
  // success, and a refusal in p means q is not visited.
  for_each_predicate_leaf(predicate, [&](const Predicate& p) {
    if (const auto* exists = p.as<Predicate::Exists>()) {
      outcome = check_patterns(graph, exists->patterns);
      // The inner WHERE is walked only once the patterns have passed. The leaf walker keeps its
      // own stack, but a nested EXISTS is a real recursive call and so goes through maybe_grow.
      if (outcome && exists->where_clause) {
        outcome = maybe_grow(
            [&] { return walk_validate_predicate_node_types(**exists->where_clause, graph); });
      }
    }
    return outcome.has_value();
  });
  return outcome;
}

}  // namespace tarnel::engine::cypher
