/*
 * Decides whether a clause's pattern can be walked once from its far end for all incoming rows,
 * then either counts or collects the matches by the node at the bound end. Both public entry
 * points first call `far_end_walk`, which tests the clause's shape, then every row, then the
 * estimated cost, and hands back the turned pattern with the distinct bound nodes. The walk itself
 * runs against an empty row, so the rows play no part until its results are joined to them by node
 * id. An empty optional means the caller walks row by row; an error is returned only for a
 * deadline or cancel.
 */
#include "engine/graph/cypher/exec/match/bound_start_join.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/match_start.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"
#include "engine/graph/cypher/optimizer/join_order/turn_around.h"

namespace tarnel::engine::cypher {
namespace bound_start_join_detail {
namespace {

// The node `row` holds under `name`, bound or projected.
std::optional<std::uint32_t> held_node(const ResultRow& row, const std::string& name) {
  // A direct node binding wins over a projected value of the same name. A projected value that is
  // not a node, such as a null, gives none, which makes `far_end_walk` give up.
  if (const std::uint32_t* node = row.node_binding(name)) return *node;
  const Value* value = row.projected_value(name);
  if (value == nullptr) return std::nullopt;
  if (value->kind() == ValueKind::Node) return value->as_node().id;
  if (value->kind() == ValueKind::NodeRef) return value->as_node_ref();
  return std::nullopt;
}

// Looks in all four places a row can hold a name. A name projected with a null value still counts
// as held, because only the presence of the value is tested.
bool holds_name(const ResultRow& row, const std::string& name) {
  return row.node_binding(name) != nullptr || row.projected_value(name) != nullptr ||
         bindings_get_edge(row.edge_bindings, name) != nullptr ||
         bindings_get_path(row.path_bindings, name) != nullptr;
}

// These two kinds take their comparison value from another variable of the row. The far-end walk
// runs with an empty row, where that value would not be found, so such a pattern is refused.
bool reads_a_row(const std::optional<PropertyConditions>& conditions) {
  if (!conditions) return false;
  return std::any_of(conditions->begin(), conditions->end(), [](const auto& entry) {
    return std::holds_alternative<PropertyCondition::EqualsVar>(entry.second.kind) ||
           std::holds_alternative<PropertyCondition::EqualsNodeProp>(entry.second.kind);
  });
}

// The pattern's first node's variable when the clause's shape allows the far-end walk, and the
// names of its other variables.
std::optional<std::string> bound_start_variable(const MatchClause& clause,
                                                std::vector<std::string>& others) {
  if (clause.patterns.size() != 1 || !clause.path_assignments.empty() ||
      !clause.node_anchors.empty() || clause.limit_hint) {
    return std::nullopt;
  }
  const Pattern& pattern = clause.patterns.front();
  // Three elements are one hop: node, edge, node.
  if (pattern.elements.size() < 3) return std::nullopt;
  const NodePattern* first = pattern.elements.front().node();
  if (first == nullptr || !first->variable || pattern.elements.back().node() == nullptr) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
    const PatternElement& element = pattern.elements[i];
    if (const NodePattern* node = element.node()) {
      if (reads_a_row(node->properties)) return std::nullopt;
      if (i == 0 || !node->variable) continue;
      // A pattern that returns to its first node, as in (a)-->(b)-->(a), is refused: the start
      // would then be bound at two positions, not just at the end the rows are joined on.
      if (*node->variable == *first->variable) return std::nullopt;
      others.push_back(*node->variable);
    } else if (const EdgePattern* edge = element.edge()) {
      if (reads_a_row(edge->properties)) return std::nullopt;
      if (edge->variable) others.push_back(*edge->variable);
    }
  }
  return first->variable;
}

bool cheaper_five_times(std::uint64_t last, std::uint64_t first) {
  // Keeps 5 * last from wrapping round to a small number that would pass the test. The comparison
  // is strict: last 3 against first 16 passes (15 < 16), against first 15 it does not.
  if (last > std::numeric_limits<std::uint64_t>::max() / 5) return false;
  return 5 * last < first;
}

// Whether one walk from the far end is cheaper than one walk from each of `starts` bound nodes.
bool far_end_cheaper(const Pattern& pattern, const std::string& variable, std::size_t starts,
                     const DirGraph& graph) {
  const NameSet bound{variable};
  const NameSet none;
  // From two hops up, a first estimate without statistics only asks whether the chain can be
  // estimated at all; its value is not used, and the connectivity is fetched only when it
  // succeeds.
  if (pattern.elements.size() >= 5 && estimate_walk_cost(pattern, true, graph, bound, {})) {
    if (auto connectivity = type_connectivity(graph)) {
      const auto front = estimate_walk_cost(pattern, true, graph, bound, *connectivity);
      const auto end = estimate_walk_cost(pattern, false, graph, none, *connectivity);
      // With 10 starts and a front cost of 30, an end cost of 140 wins (280 < 300) and 150 does
      // not.
      if (front && end) return 2 * *end < static_cast<double>(starts) * *front;
    }
  }
  return cheaper_five_times(estimate_start_node_rows(*pattern.elements.back().node(), graph, none),
                            starts);
}

}  // namespace
}  // namespace bound_start_join_detail

// The result is dereferenced unchecked, so `row` must be one of the incoming rows given to
// `match_from_far_end`, each of which was found to hold a node here.
std::uint32_t FarEndMatches::row_node(const ResultRow& row) const {
  return *bound_start_join_detail::held_node(row, variable_);
}

std::span<const PatternMatch> FarEndMatches::ending_at(std::uint32_t node) const {
  const auto found = groups_.find(node);
  if (found == groups_.end()) return {};
  // A group stored as {4, 7} becomes the three matches from index 4. The span points into
  // `matches_`, so it lasts no longer than this object.
  return std::span<const PatternMatch>(matches_).subspan(
      found->second.first, found->second.second - found->second.first);
}

namespace bound_start_join_detail {
namespace {

// What the far-end walk of a clause needs: the bound variable, the distinct bound nodes and the
// pattern turned round.
struct FarEndWalk {
  std::string variable;
  std::unordered_set<std::uint32_t> starts;
  Pattern turned;
};

// The far-end walk for `incoming`, or none when the clause walks a row at a time.
std::optional<FarEndWalk> far_end_walk(const CypherExecutor& executor, const MatchClause& clause,
                                       std::span<const ResultRow> incoming) {
  std::vector<std::string> others;
  std::optional<std::string> variable = bound_start_variable(clause, others);
  // A single row has no walks to share.
  if (!variable || incoming.size() < 2) return std::nullopt;
  FarEndWalk walk;
  for (const ResultRow& row : incoming) {
    const auto node = held_node(row, *variable);
    if (!node) return std::nullopt;
    // A row that already holds another of the pattern's names would restrict the match, and the
    // walk from an empty row cannot see that restriction.
    if (std::any_of(others.begin(), others.end(),
                    [&](const std::string& name) { return holds_name(row, name); })) {
      return std::nullopt;
    }
    // Repeated nodes collapse: rows at 7, 7 and 9 give two starts, and the cost test compares
    // against two walks, not three.
    walk.starts.insert(*node);
  }
  const Pattern& written = clause.patterns.front();
  if (!far_end_cheaper(written, *variable, walk.starts.size(), executor.graph())) {
    return std::nullopt;
  }
  walk.variable = std::move(*variable);
  // A copy is turned, since the clause must stay as written for the row-by-row walk.
  walk.turned = written;
  turn_around(walk.turned);
  return walk;
}

}  // namespace
}  // namespace bound_start_join_detail

Result<std::optional<FarEndCount>, EngineError> count_from_far_end(
    const CypherExecutor& executor, const MatchClause& clause, std::span<const ResultRow> incoming,
    std::string_view operation) {
  using namespace bound_start_join_detail;
  std::optional<FarEndWalk> walk = far_end_walk(executor, clause, incoming);
  if (!walk) return std::nullopt;
  const std::vector<PatternElement>& elements = walk->turned.elements;
  if (std::any_of(elements.begin(), elements.end(), [](const PatternElement& element) {
        const EdgePattern* edge = element.edge();
        return edge != nullptr && edge->var_length;
      })) {
    return std::nullopt;
  }
  const ResultRow empty;
  PatternExecutor record;
  fill_pattern_executor(executor, record, &empty, operation);
  auto counts = count_pattern_matches_by_end(record, elements);
  if (!counts) {
    if (auto stop = check_deadline_or_cancel(executor, 0)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    return std::nullopt;
  }
  FarEndCount out;
  for (const ResultRow& row : incoming) {
    // Rows are looked up one by one, so duplicates count again: with 3 matches at node 7 and none
    // at 9, rows 7, 7 and 9 give 6 matches and 1 unmatched row.
    const auto found = counts->find(*held_node(row, walk->variable));
    if (found == counts->end()) {
      ++out.unmatched_rows;
    } else if (__builtin_add_overflow(out.matches, found->second, &out.matches)) {
      // A total beyond 64 bits gives none instead of a wrapped count.
      return std::nullopt;
    }
  }
  return out;
}

Result<std::optional<FarEndMatches>, EngineError> match_from_far_end(
    const CypherExecutor& executor, const MatchClause& clause, std::span<const ResultRow> incoming,
    std::string_view operation) {
  using namespace bound_start_join_detail;
  std::optional<FarEndWalk> walk = far_end_walk(executor, clause, incoming);
  if (!walk) return std::nullopt;
  const std::string* variable = &walk->variable;
  const std::unordered_set<std::uint32_t>& starts = walk->starts;
  const Pattern& turned = walk->turned;
  const WorkBudget& budget = *executor.work_budget;
  const auto& max = budget.max_work_units;
  // The largest 64-bit value is treated as no limit, which also keeps the + 1 below from wrapping
  // to 0.
  const bool budgeted = max && *max != std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t bound = budgeted ? *max + 1 : kSafetyCeiling;
  const ResultRow empty;
  PatternExecutor record;
  fill_pattern_executor(executor, record, &empty, operation);
  record.max_matches = bound;
  auto matches = execute_pattern_with_fallback(record, turned.elements);
  if (!matches) {
    // A walk stopped by the deadline or a cancel ends the clause; one that grew past what a row's
    // walk may hold leaves the rows to their own walks.
    if (auto stop = check_deadline_or_cancel(executor, 0)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    return std::nullopt;
  }
  // Reaching the bound may mean the walk was cut short, so its matches cannot be used. With a
  // maximum of 1000 the bound is 1001: 1000 matches are kept, 1001 are given up.
  if (matches->size() >= bound) return std::nullopt;

  // Grouped by end node, each group in walk order; matches ending outside the rows are dropped.
  FarEndMatches out;
  out.variable_ = *variable;
  // Holds indices into `matches`, added in ascending order, which is what keeps each group in walk
  // order.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> by_node;
  for (std::size_t i = 0; i < matches->size(); ++i) {
    for (const MatchBinding& binding : (*matches)[i].bindings) {
      if (binding.name != *variable) continue;
      const auto node = binding_node(binding.value);
      if (node && starts.contains(*node)) by_node[*node].push_back(i);
      break;
    }
  }
  std::size_t kept = 0;
  for (const auto& [node, list] : by_node) kept += list.size();
  out.matches_.reserve(kept);
  for (auto& [node, list] : by_node) {
    const std::size_t begin = out.matches_.size();
    // Moving is sound because the loop above stops at the first binding of the variable, so an
    // index is in at most one list.
    for (const std::size_t i : list) out.matches_.push_back(std::move((*matches)[i]));
    // Lists of 2 and 3 matches become [0, 2) and [2, 5). The order of the groups follows the hash
    // map and does not matter, as they are found by node.
    out.groups_.emplace(node, std::pair{begin, out.matches_.size()});
  }
  return out;
}

}  // namespace tarnel::engine::cypher
