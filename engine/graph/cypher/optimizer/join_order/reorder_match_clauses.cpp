/*
 * Splits the query into runs of adjacent MATCH clauses and sorts each run by estimated cost within
 * its own slots. A run is sorted only if one node variable occurs in all its clauses and no clause
 * tests a variable that it must get from another clause of the run. Costs come from edge
 * statistics when each clause of the run can be estimated; otherwise match_anchor_sort_key
 * decides. Clauses outside the runs keep their positions.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/cypher/optimizer/join_order/match_anchor_sort_key.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

// A MATCH that assigns a path is not a member, so it splits the clauses around it into separate
// runs.
bool run_member(const Clause& clause) {
  const auto* match = clause.as<Clause::Match>();
  return match != nullptr && match->clause.path_assignments.empty();
}

// The clause must have passed run_member; the cast result is dereferenced unchecked.
const MatchClause& match_of(const Clause& clause) { return clause.as<Clause::Match>()->clause; }

NameSet node_variables(const MatchClause& match) {
  NameSet out;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node(); node != nullptr && node->variable) {
        out.insert(*node->variable);
      }
    }
  }
  return out;
}

// Relationship variables are included here, since a test may read one. node_variables alone
// decides whether a run shares a variable.
NameSet element_variables(const MatchClause& match) {
  NameSet out = node_variables(match);
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const EdgePattern* edge = element.edge(); edge != nullptr && edge->variable) {
        out.insert(*edge->variable);
      }
    }
  }
  return out;
}

// The variables a clause's row tests read: inline equalities to a variable or to another node's
// property, and its own WHERE.
NameSet tested_variables(const MatchClause& match) {
  NameSet out;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node == nullptr || !node->properties) continue;
      for (const auto& [key, condition] : *node->properties) {
        if (const auto* v = std::get_if<PropertyCondition::EqualsVar>(&condition.kind)) {
          out.insert(v->name);
        } else if (const auto* p =
                       std::get_if<PropertyCondition::EqualsNodeProp>(&condition.kind)) {
          out.insert(p->var);
        }
      }
    }
  }
  if (match.where_clause) collect_predicate_variables(match.where_clause->predicate, out);
  return out;
}

// Whether some clause of the run tests a variable that only another clause of the run binds: that
// clause must stay in front of it.
bool order_bound(const std::vector<Clause>& clauses, std::size_t begin, std::size_t end) {
  // Names bound ahead of the run are available in any order, so testing them ties nothing.
  NameSet before;
  for (std::size_t i = 0; i < begin; ++i) collect_clause_bound_names(clauses[i], before);
  for (std::size_t i = begin; i < end; ++i) {
    const NameSet own = element_variables(match_of(clauses[i]));
    for (const std::string& name : tested_variables(match_of(clauses[i]))) {
      if (own.contains(name) || before.contains(name)) continue;
      for (std::size_t j = begin; j < end; ++j) {
        // In MATCH (a)-[:R]->(b) MATCH (b)-[:S]->(c {x: a.y}) the second clause tests a, which
        // only the first binds, so the run is pinned. A dependency in either direction pins it,
        // and so does a single one among many clauses.
        if (j != i && element_variables(match_of(clauses[j])).contains(name)) return true;
      }
    }
  }
  return false;
}

bool shares_a_variable(const std::vector<Clause>& clauses, std::size_t begin, std::size_t end) {
  // Intersects the node variables of all clauses, so a chain is not enough: {a, b}, {b, c}, {c, d}
  // shrinks to {b} and then to nothing. The run must hold at least one clause.
  NameSet common = node_variables(match_of(clauses[begin]));
  for (std::size_t i = begin + 1; i < end && !common.empty(); ++i) {
    const NameSet next = node_variables(match_of(clauses[i]));
    std::erase_if(common, [&](const std::string& name) { return !next.contains(name); });
  }
  return !common.empty();
}

// Both members stay empty when the graph has no relationship counts built; clause_costs then gives
// no estimate and the anchor keys are used.
struct EdgeStatistics {
  EdgeTypeCounts counts;
  std::optional<std::vector<ConnectivityTriple>> connectivity;
};

// Clause costs from the edge statistics, none when a clause has no estimate.
std::optional<std::vector<std::uint64_t>> clause_costs(const std::vector<Clause>& clauses,
                                                       std::size_t begin, std::size_t end,
                                                       const EdgeStatistics& statistics) {
  if (!statistics.counts) return std::nullopt;
  std::vector<std::uint64_t> costs;
  for (std::size_t i = begin; i < end; ++i) {
    const std::optional<std::uint64_t> cost =
        estimate_match_clause_cost(match_of(clauses[i]), *statistics.counts,
                                   statistics.connectivity ? &*statistics.connectivity : nullptr);
    // One clause without an estimate discards the costs of the whole run, so a sort never mixes
    // costs with anchor keys.
    if (!cost) return std::nullopt;
    costs.push_back(*cost);
  }
  return costs;
}

void reorder_run(std::vector<Clause>& clauses, std::size_t begin, std::size_t end,
                 const EdgeStatistics& statistics) {
  if (!shares_a_variable(clauses, begin, end) || order_bound(clauses, begin, end)) return;
  // The entries are positions in the whole clause list, while costs start at the run, hence the a
  // - begin below. With begin = 2 and costs 50, 7, 7 the order becomes 3, 4, 2.
  std::vector<std::size_t> order(end - begin);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = begin + i;
  if (const auto costs = clause_costs(clauses, begin, end, statistics)) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return (*costs)[a - begin] < (*costs)[b - begin];
    });
  } else {
    // The keys are read from the clause list during the sort, so no clause may be moved out before
    // it ends.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return match_anchor_sort_key(clauses, a) < match_anchor_sort_key(clauses, b);
    });
  }
  if (std::is_sorted(order.begin(), order.end())) return;
  std::vector<Clause> run;
  run.reserve(order.size());
  // The clauses pass through a separate vector, because writing straight into the slots would
  // overwrite clauses not yet moved.
  for (std::size_t i : order) run.push_back(std::move(clauses[i]));
  std::move(run.begin(), run.end(), clauses.begin() + static_cast<std::ptrdiff_t>(begin));
}

}  // namespace

void reorder_match_clauses(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  // Fewer than three clauses are left as written, even when two of them are adjacent MATCH
  // clauses.
  if (clauses.size() < 3) return;
  bool any_pair = false;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    any_pair = any_pair || (run_member(clauses[i]) && run_member(clauses[i + 1]));
  }
  // Without two adjacent members there is nothing to sort, and the statistics are not fetched.
  if (!any_pair) return;
  EdgeStatistics statistics;
  if (has_edge_type_counts(context.graph)) {
    if (auto built = edge_type_counts(context.graph)) statistics.counts = std::move(*built);
    statistics.connectivity = cached_type_connectivity(context.graph);
  }
  std::size_t i = 0;
  while (i < clauses.size()) {
    if (!run_member(clauses[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < clauses.size() && run_member(clauses[end])) ++end;
    if (end - i >= 2) reorder_run(clauses, i, end, statistics);
    // Sorting a run keeps its length, so end still marks the first clause after it.
    i = end;
  }
}

}  // namespace tarnel::engine::cypher
