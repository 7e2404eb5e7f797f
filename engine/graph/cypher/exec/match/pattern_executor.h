#pragma once
// `PatternExecutor`: what a clause hands to the pattern matcher for one pattern and one input row:
// the graph, the row whose node bindings anchor already-bound variables, the parameters, the stop
// conditions, the match limit and the distinct-node hint, and the materialisation ceiling.
//
// The record borrows the graph, the row, the parameters and the excluded-node set; all must
// outlive every matcher call that uses it. Every field but `retry_needed` is read-only while the
// matcher runs; `retry_needed` is raised by a run whose limits may have cut matches off, from the
// calling thread or a parallel worker.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct PairEdgeFilter;

// A hop runs on the query pool from this many partial matches.
inline constexpr std::size_t kParallelHopFrontier = 8'192;

// The failure of a run whose last hop made more matches than its `held_match_limit`: the caller
// asked to learn so instead of holding them.
inline constexpr char kHeldMatchLimitPassed[] = "pattern matches past the held-match limit";

struct PatternExecutor {
  const DirGraph* graph = nullptr;
  const ResultRow* row = nullptr;       // none: an empty row
  const QueryParams* params = nullptr;  // none: no parameters
  Deadline deadline;
  std::optional<CancelFlag> cancel;
  // Match limit of the call; none is unlimited.
  std::optional<std::uint64_t> max_matches;
  // Counting only: the count may stop once it reaches this (the caller needs no larger figure).
  std::optional<std::uint64_t> count_limit;
  // The variable whose node must be distinct among the results (the clause's DISTINCT hint).
  std::optional<std::string> distinct_node_var;
  // Nodes the caller has already produced for `distinct_node_var`.
  const std::unordered_set<std::uint32_t>* exclude_nodes = nullptr;
  // Present only when the query sets no max_work_units.
  std::optional<MaterializationCeiling> ceiling;
  // The query's budget (none: unbudgeted) and the operation its refusal names. Under a budget a
  // variable-length hop holds at most max_work_units walks at once, as the ceiling bounds them
  // otherwise.
  const WorkBudget* work_budget = nullptr;
  std::string work_operation;
  // Whether the caller refuses more matches than the budget with the "work units" text of
  // `work_operation`: a variable-length hop stopped by the match limit then counts its results
  // against the budget too, and refuses one past it before the caller builds a match of each; the
  // last hop's matches are refused so before they are handed over.
  bool refuses_matches_past_budget = false;
  // The most matches the last hop builds before the run fails with kHeldMatchLimitPassed (a
  // caller that would rather count them first than hold a budget's worth); none: no such limit.
  std::optional<std::uint64_t> held_match_limit;
  // The matches the last hop has made under that limit on every thread together, those made ahead
  // on the pool's workers too: past twice the limit the run fails as past the limit.
  mutable std::atomic<std::uint64_t> held_matches_made{0};
  // Edge tests between two of the pattern's nodes that every match must pass (pair_edge_filter.h);
  // none: no such test.
  const std::vector<PairEdgeFilter>* pair_filters = nullptr;
  // Bind node variables as node indexes instead of materialised nodes.
  bool node_refs_only = false;
  bool parallel = false;
  // The partial matches from which a hop runs on the query pool, when its limit (if any) is at
  // least as large; a larger value keeps every hop on the calling thread.
  std::size_t parallel_hop_frontier = kParallelHopFrontier;
  mutable std::atomic<bool> retry_needed{false};

  PatternExecutor() = default;
  PatternExecutor(const PatternExecutor&) = delete;
  PatternExecutor& operator=(const PatternExecutor&) = delete;

  // The node the row binds to `name`, if any.
  [[nodiscard]] std::optional<std::uint32_t> row_node(std::string_view name) const {
    if (row == nullptr) return std::nullopt;
    if (const std::uint32_t* node = row->node_binding(name)) return *node;
    return std::nullopt;
  }
};

// The context of the candidate scans and node tests of a matcher run.
[[nodiscard]] ScanContext pattern_scan_context(const PatternExecutor& executor);

}  // namespace tarnel::engine::cypher
