/*
 * Builds the EXPLAIN table from the planned clauses without running them. `explain_plan_rows`
 * combines the label from `clause_plan_label` with the number from `clause_estimate`, and lets
 * `probe_texts` and `expand_texts` supply the detail rows that follow a MATCH. All rows pass
 * through its local `add`, which derives the step number from the rows already present, so the
 * order of the calls is the order the user sees.
 */
#include "engine/graph/cypher/optimizer/explain.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/optimizer/clause_labels.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// Counts are unsigned while the column is Int64. Clamping to the largest Int64 keeps a larger
// count from turning negative in the cast.
Value estimate(std::uint64_t rows) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::int64(static_cast<std::int64_t>(std::min(rows, kMax)));
}

std::string node_text(const NodePattern* node) {
  if (node == nullptr || !node->node_type) return "()";
  // Alternatives replace the whole label text, as in "(:Person|Robot)". Otherwise the extra labels
  // follow the first one, as in "(:Person:Admin)".
  if (node->alt_labels) return fmt::format("(:{})", fmt::join(*node->alt_labels, "|"));
  std::string out = "(:" + *node->node_type;
  for (const std::string& label : node->extra_labels) out += ":" + label;
  return out + ")";
}

// The smallest count of the typed nodes of the MATCH's patterns, else the graph's node count.
std::uint64_t match_estimate(const MatchClause& match, const DirGraph& graph) {
  std::optional<std::uint64_t> smallest;
  // The optional tells "nothing taken yet" from a real count of 0. With 1000 Person nodes and 50
  // City nodes in the pattern, the estimate goes from 1000 to 50.
  const auto take = [&](const std::string& type) {
    const std::uint64_t n = count_nodes_of_type(graph, type);
    smallest = smallest ? std::min(*smallest, n) : n;
  };
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node == nullptr) continue;
      if (node->alt_labels) {
        for (const std::string& type : *node->alt_labels) take(type);
      } else if (node->node_type) {
        take(*node->node_type);
      }
    }
  }
  // The whole graph's node count is used only when no label was found; a smallest count of 0 is
  // kept.
  return smallest ? *smallest : backend_node_count(graph.backend);
}

std::optional<std::uint64_t> clause_estimate(const Clause& clause, const DirGraph& graph) {
  return std::visit(
      [&](const auto& c) -> std::optional<std::uint64_t> {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Clause::Match> ||
                      std::is_same_v<T, Clause::OptionalMatch>) {
          return match_estimate(c.clause, graph);
        } else if constexpr (std::is_same_v<T, Clause::FusedOptionalMatchAggregate> ||
                             std::is_same_v<T, Clause::FusedMatchReturnAggregate> ||
                             std::is_same_v<T, Clause::FusedCountAll> ||
                             std::is_same_v<T, Clause::FusedCountAllEdges> ||
                             std::is_same_v<T, Clause::FusedCountLabelUnion> ||
                             std::is_same_v<T, Clause::FusedCountTypedEdge> ||
                             std::is_same_v<T, Clause::FusedCountAnchoredEdges>) {
          return 1;
        } else if constexpr (std::is_same_v<T, Clause::FusedVectorScoreTopK> ||
                             std::is_same_v<T, Clause::FusedTextBm25TopK> ||
                             std::is_same_v<T, Clause::FusedOrderByTopK> ||
                             std::is_same_v<T, Clause::FusedNodeScanTopK>) {
          // The limit is an upper bound, as the data may hold fewer rows than were asked for.
          return c.limit;
        } else if constexpr (std::is_same_v<T, Clause::FusedCountByType>) {
          return union_key_count(graph);
        } else if constexpr (std::is_same_v<T, Clause::FusedCountTypedNode>) {
          return count_nodes_of_type(graph, c.node_type) > 0 ? 1 : 0;
        } else {
          // No estimate is not the same as 0: `explain_plan_rows` shows this as Null.
          return std::nullopt;
        }
      },
      clause.kind);
}

// The pointer refers into the clause and is valid only while that clause stays in place; other
// clause kinds give null.
const MatchClause* match_of(const Clause& clause) {
  if (const auto* m = clause.as<Clause::Match>()) return &m->clause;
  if (const auto* m = clause.as<Clause::OptionalMatch>()) return &m->clause;
  return nullptr;
}

void probe_texts(const MatchClause& match, const DirGraph& graph, std::vector<std::string>& out) {
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      // A probe is looked up for one type with property conditions, so a node with alternatives,
      // without a type or without a property map is passed over.
      if (node == nullptr || !node->node_type || node->alt_labels || !node->properties) continue;
      std::vector<std::string> names;
      for (const auto& [name, condition] : *node->properties) {
        // Only equality conditions are offered to the probe planner. A node with an equality on
        // `id` and another kind of condition on `age` passes just `id`.
        if (std::holds_alternative<PropertyCondition::Equals>(condition.kind)) {
          names.push_back(name);
        }
      }
      if (auto types = plan_closure_probe(graph, *node->node_type, names)) {
        out.push_back(
            fmt::format("ClosureProbe :{} ({})", *node->node_type, fmt::join(*types, ", ")));
      }
    }
  }
}

void expand_texts(const MatchClause& match, std::vector<std::string>& out) {
  for (const Pattern& pattern : match.patterns) {
    const auto& elements = pattern.elements;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const EdgePattern* edge = elements[i].edge();
      // Relationships of fixed length get no row of their own.
      if (edge == nullptr || !edge->var_length) continue;
      // The bounds tests keep the lookups inside the element list. A missing neighbour becomes
      // null, which `node_text` prints as "()".
      const NodePattern* left = i > 0 ? elements[i - 1].node() : nullptr;
      const NodePattern* right = i + 1 < elements.size() ? elements[i + 1].node() : nullptr;
      out.push_back(expand_text(left, *edge, right));
    }
  }
}

}  // namespace

std::string expand_text(const NodePattern* left, const EdgePattern& edge,
                        const NodePattern* right) {
  std::string type;
  // Non-empty alternatives win over the single type. With neither, the text has no type part and
  // reads like "[*1..3]".
  if (edge.connection_types && !edge.connection_types->empty()) {
    type = fmt::format(":{}", fmt::join(*edge.connection_types, "|"));
  } else if (edge.connection_type) {
    type = ":" + *edge.connection_type;
  }
  // `expand_texts` passes only edges with a length range, but this function is also public; an
  // edge without a range is shown as exactly one hop, "*1..1".
  const auto [min_hops, max_hops] =
      edge.var_length.value_or(std::pair<std::uint64_t, std::uint64_t>{1, 1});
  const std::string edge_text = fmt::format("[{}*{}..{}]", type, min_hops, max_hops);
  const std::string l = node_text(left);
  const std::string r = node_text(right);
  // Outgoing from Person to City over KNOWS with 1 to 3 hops gives "Expand
  // (:Person)-[:KNOWS*1..3]->(:City)". Both leaves the switch and takes the form without an
  // arrowhead.
  switch (edge.direction) {
    case PatternDirection::Outgoing:
      return fmt::format("Expand {}-{}->{}", l, edge_text, r);
    case PatternDirection::Incoming:
      return fmt::format("Expand {}<-{}-{}", l, edge_text, r);
    case PatternDirection::Both:
      break;
  }
  return fmt::format("Expand {}-{}-{}", l, edge_text, r);
}

// Works from the written call alone. The options can only be the last argument, and what cannot be
// settled from the syntax is reported as "dynamic".
std::string requested_retrieval_mode(const Expression& score_call) {
  const auto* call = score_call.as<Expression::FunctionCall>();
  if (call == nullptr) return "dynamic";
  if (call->args.empty()) return "auto";
  const Expression& last = call->args.back();
  // The value of key "exact" in a map written as the last argument: absent, a literal, or other.
  std::optional<const Expression*> exact_expr;
  // A map argument comes either as one constant value or as a literal with an expression per key,
  // hence the two holders. Both point into the call's own tree and own nothing.
  std::optional<const Value*> exact_value;
  bool is_map = false;
  if (const auto* lit = last.as<Expression::Literal>();
      lit && lit->value.kind() == ValueKind::Map) {
    is_map = true;
    for (const PropEntry& entry : lit->value.as_map().entries()) {
      if (entry.name == "exact") exact_value = &entry.value;
    }
  } else if (const auto* map = last.as<Expression::MapLiteral>()) {
    is_map = true;
    for (const auto& [key, value] : map->entries) {
      if (key == "exact") exact_expr = &value;
    }
  }
  if (is_map) {
    if (exact_expr) {
      const auto* lit = (*exact_expr)->as<Expression::Literal>();
      // The key is present but its value is not a literal, a parameter for instance, so it is
      // known only at run time.
      if (lit == nullptr) return "dynamic";
      exact_value = &lit->value;
    }
    if (!exact_value) return "auto";
    // The kind must be tested before `as_boolean` is called. A literal that is not a Boolean gives
    // "dynamic", while false gives "auto", the same as leaving the key out.
    if ((*exact_value)->kind() != ValueKind::Boolean) return "dynamic";
    return (*exact_value)->as_boolean() ? "exact" : "auto";
  }
  // From here on the last argument is not a written map. Fewer than four arguments give "auto",
  // and so do exactly four ending in a plain literal. Four ending in a parameter give "dynamic",
  // since the parameter may turn out to be a map.
  if (call->args.size() < 4) return "auto";
  if (call->args.size() == 4 && last.is<Expression::Literal>()) return "auto";
  return "dynamic";
}

std::vector<std::vector<Value>> explain_plan_rows(const CypherQuery& query, const DirGraph& graph) {
  std::vector<std::vector<Value>> rows;
  const auto add = [&rows](std::string operation, std::optional<std::uint64_t> rows_estimate) {
    std::vector<Value> row;
    // The size is read before the row is appended, so the first row gets step 1.
    row.push_back(Value::int64(static_cast<std::int64_t>(rows.size() + 1)));
    row.push_back(Value::string(operation));
    row.push_back(rows_estimate ? estimate(*rows_estimate) : Value::null());
    rows.push_back(std::move(row));
  };
  for (const Clause& clause : query.clauses) {
    std::string label = clause_plan_label(clause);
    if (const auto* vector_top_k = clause.as<Clause::FusedVectorScoreTopK>()) {
      label += fmt::format(" [requested={}]", requested_retrieval_mode(vector_top_k->score_call));
    }
    add(std::move(label), clause_estimate(clause, graph));
    if (const MatchClause* match = match_of(clause)) {
      std::vector<std::string> extra;
      probe_texts(*match, graph, extra);
      expand_texts(*match, extra);
      for (std::string& text : extra) add(std::move(text), std::nullopt);
    }
  }
  for (const std::string& tag : query.optimizer_tags) {
    add(fmt::format("OptimizerPass {}", tag), std::nullopt);
  }
  return rows;
}

}  // namespace tarnel::engine::cypher
