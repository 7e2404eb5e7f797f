/*
 * Matches a subquery's pattern against one outer row and joins the matches found into working
 * rows. match_subquery_pattern runs the matcher with the row as context and returns plain matches;
 * join_subquery_matches then tests each against every working row, checks its relationships and
 * extends a copy of the row. The agreement test and the binding step dispatch over the same four
 * binding kinds, so a new kind has to be handled in both. WorkingRow::used_edges carries the
 * relationships taken so far from one join into the next.
 */
#include "engine/graph/cypher/exec/match/subquery_matches.h"

#include <algorithm>
#include <utility>

#include "engine/base/overloaded.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/match/row_node_properties.h"

namespace tarnel::engine::cypher {
namespace {

// The node a projected value stands for, if any.
std::optional<std::uint32_t> projected_node(const Value& value) {
  if (value.kind() == ValueKind::Node) return value.as_node().id;
  if (value.kind() == ValueKind::NodeRef) return value.as_node_ref();
  return std::nullopt;
}

// The row's own node binding wins over a projected value of the same name, and a name with neither
// agrees with any node. A projected value that is no node gives nullopt, which equals no id: a
// name projected as the integer 5 disagrees even with node 5.
bool node_binding_agrees(const ResultRow& row, const std::string& name, std::uint32_t node) {
  if (const std::uint32_t* bound = row.node_binding(name)) return *bound == node;
  if (const Value* value = row.projected_value(name)) return projected_node(*value) == node;
  return true;
}

bool edge_binding_agrees(const ResultRow& row, const std::string& name, std::uint32_t edge) {
  if (const EdgeBinding* bound = bindings_get_edge(row.edge_bindings, name)) {
    return bound->edge == edge;
  }
  if (const Value* value = row.projected_value(name)) {
    // The kind is tested first, so as_relationship is reached only for a relationship value.
    return value->kind() == ValueKind::Relationship && value->as_relationship().id == edge;
  }
  return true;
}

bool binding_agrees(const ResultRow& row, const MatchBinding& binding) {
  return std::visit(
      Overloaded{
          [&](const HeldNode& node) { return node_binding_agrees(row, binding.name, node->node); },
          [&](const BoundNodeRef& node) {
            return node_binding_agrees(row, binding.name, node.node);
          },
          [&](const BoundPath& path) { return node_binding_agrees(row, binding.name, path.start); },
          [&](const BoundEdge& edge) {
            // A name the row holds as a node cannot also name a relationship. edge_binding_agrees
            // does not look at node bindings and could take the name as unbound.
            if (row.node_binding(binding.name) != nullptr) return false;
            return edge_binding_agrees(row, binding.name, edge.edge);
          },
      },
      binding.value);
}

void add_once(std::vector<std::uint32_t>& ids, std::uint32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

bool shares_an_edge(const std::vector<std::uint32_t>& used, const std::vector<std::uint32_t>& ids) {
  return std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
    return std::find(used.begin(), used.end(), id) != used.end();
  });
}

// A real binding hides a projected null of the same name, the same precedence the agreement checks
// use.
bool null_in_row(const ResultRow& row, const std::optional<std::string>& variable,
                 bool bound_otherwise) {
  if (!variable || bound_otherwise) return false;
  const Value* value = row.projected_value(*variable);
  return value != nullptr && value->is_null();
}

}  // namespace

bool pattern_meets_null(const Pattern& pattern, const ResultRow& row) {
  return std::any_of(
      pattern.elements.begin(), pattern.elements.end(), [&](const PatternElement& e) {
        if (const NodePattern* node = e.node()) {
          // The argument is evaluated before null_in_row can test for an anonymous node, so the
          // variable is checked here before it is dereferenced.
          return null_in_row(row, node->variable,
                             node->variable && row.node_binding(*node->variable) != nullptr);
        }
        const EdgePattern* edge = e.edge();
        return null_in_row(
            row, edge->variable,
            edge->variable && bindings_get_edge(row.edge_bindings, *edge->variable) != nullptr);
      });
}

Result<std::vector<PatternMatch>, EngineError> match_subquery_pattern(
    const CypherExecutor& executor, const Pattern& pattern, const ResultRow& row,
    std::string_view operation, std::optional<std::uint64_t> max_matches) {
  TARNEL_TRY(const auto hydrated, hydrate_row_node_properties(executor, pattern, row));
  // Points into `hydrated` when conditions were rewritten, so that local has to outlive the
  // matcher's run.
  const std::vector<PatternElement>* elements = hydrated ? &*hydrated : &pattern.elements;
  PatternExecutor matcher;
  matcher.graph = &executor.graph();
  matcher.row = &row;
  matcher.params = &executor.params();
  matcher.deadline = executor.deadline;
  matcher.cancel = executor.cancel;
  matcher.max_matches = max_matches;
  // Dereferences the executor's budget, so one must be set here, whereas join_subquery_matches
  // accepts a null budget.
  matcher.ceiling = materialization_ceiling_for(*executor.work_budget, operation);
  matcher.work_budget = executor.work_budget.get();
  matcher.work_operation = std::string(operation);
  matcher.node_refs_only = true;
  auto matches = execute_pattern_with_fallback(matcher, *elements);
  if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
  return std::move(*matches);
}

bool row_compatible_with_match(const ResultRow& row, const std::vector<MatchBinding>& bindings) {
  return std::all_of(bindings.begin(), bindings.end(),
                     [&](const MatchBinding& binding) { return binding_agrees(row, binding); });
}

// Ids keep first-seen order. Fixed path steps 7, 9 and a relationship binding of 9 give {7, 9}.
std::vector<std::uint32_t> match_edge_ids(const PatternMatch& match) {
  std::vector<std::uint32_t> ids;
  if (match.fixed_path) {
    for (const PathStep& step : match.fixed_path->steps) add_once(ids, step.edge);
  }
  for (const MatchBinding& binding : match.bindings) {
    if (const auto* edge = std::get_if<BoundEdge>(&binding.value)) add_once(ids, edge->edge);
    if (const auto* path = std::get_if<BoundPath>(&binding.value)) {
      for (const PathStep& step : path->steps) add_once(ids, step.edge);
    }
  }
  return ids;
}

// Checks nothing itself: compatibility with the row must be established before the call.
void row_bind_match(ResultRow& row, const PatternMatch& match) {
  if (match.fixed_path) {
    bindings_insert_path(row.path_bindings, kFixedPathName,
                         PathBinding{match.fixed_path->steps, match.fixed_path->steps.size(),
                                     match.fixed_path->start});
  }
  for (const MatchBinding& binding : match.bindings) {
    std::visit(Overloaded{
                   [&](const HeldNode& node) {
                     bindings_insert_node(row.node_bindings, binding.name, node->node);
                   },
                   [&](const BoundNodeRef& node) {
                     bindings_insert_node(row.node_bindings, binding.name, node.node);
                   },
                   [&](const BoundEdge& edge) {
                     bindings_insert_edge(row.edge_bindings, binding.name,
                                          EdgeBinding{edge.from, edge.to, edge.edge});
                   },
                   [&](const BoundPath& path) {
                     // The hop count is copied, not taken from the steps: reachability_search
                     // reports a path three hops long with an empty step list.
                     bindings_insert_path(row.path_bindings, binding.name,
                                          PathBinding{path.steps, path.hops, path.start});
                   },
               },
               binding.value);
  }
}

// With groups {0, 0, 1}, index 2 gives 1 and index 3 gives 0.
std::uint64_t pattern_group(const std::vector<std::uint64_t>& groups, std::size_t index) {
  return index < groups.size() ? groups[index] : 0;
}

// An empty match list gives an empty result, as a row without a partner is dropped. Two rows and
// three matches give at most six rows, in row order.
Result<std::vector<WorkingRow>, EngineError> join_subquery_matches(
    const std::vector<WorkingRow>& rows, const std::vector<PatternMatch>& matches, bool track_edges,
    const WorkBudget* budget) {
  std::vector<WorkingRow> joined;
  for (const WorkingRow& working : rows) {
    for (const PatternMatch& match : matches) {
      if (!row_compatible_with_match(working.row, match.bindings)) continue;
      std::vector<std::uint32_t> edges;
      if (track_edges) {
        edges = match_edge_ids(match);
        // Compares against earlier patterns' relationships only; those of this match are added
        // after it is accepted.
        if (shares_an_edge(working.used_edges, edges)) continue;
      }
      if (budget != nullptr) {
        // Counted before the copy below, so a join over budget stops without building the row that
        // exceeds it.
        if (auto error = budget_check_rows(*budget, joined.size(), 1, "COUNT subquery join")) {
          return std::unexpected(EngineError::execution(std::move(*error)));
        }
      }
      // Copied rather than moved, because the same working row may pair with further matches.
      WorkingRow next{working.row, working.used_edges};
      row_bind_match(next.row, match);
      // Used {4} joined with a match of {7, 9} becomes {4, 7, 9}. Without tracking `edges` is
      // empty and the list is carried over unchanged.
      next.used_edges.insert(next.used_edges.end(), edges.begin(), edges.end());
      joined.push_back(std::move(next));
    }
  }
  return joined;
}

}  // namespace tarnel::engine::cypher
