/*
 * Answers a fused MATCH/RETURN aggregate by counting matches per endpoint node instead of building
 * a row per match. Control enters through the work estimate, then the clause picks one mode from
 * the shape of its RETURN items: a single total, property grouping, top-k ranking or node
 * grouping. Node grouping either reads a per-node edge-count table or lists the group's nodes and
 * counts each one, serially or on the query pool. The modes written here poll the deadline and
 * cancel flag as they go, and an error replaces the whole result, so callers do not see a partial
 * row set.
 */
#include "engine/graph/cypher/exec/fused/fused_match.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/base/fnv.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_match_groups.h"
#include "engine/graph/cypher/exec/fused/fused_match_property.h"
#include "engine/graph/cypher/exec/fused/fused_match_rank.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kCountOperation[] = "fused pattern count";
constexpr char kClauseOperation[] = "fused MATCH/RETURN aggregate";

// Sums the pattern's matches over the nodes of one named end. The first element is preferred as
// anchor and the last is the fallback. With neither named the call fails, because the per-node
// count fixes a node by binding it to a variable name.
RowSetResult count_only(const CypherExecutor& executor, const std::vector<PatternElement>& elements,
                        const ReturnClause& return_clause) {
  const NodePattern* first = elements.front().node();
  const NodePattern* last = elements.back().node();
  std::size_t anchor = 0;
  if (first != nullptr && first->variable) {
    anchor = 0;
  } else if (last != nullptr && last->variable) {
    anchor = elements.size() - 1;
  } else {
    return std::unexpected(
        fused_failure(fmt::format("{}: count pattern has no endpoint variable", kFusedClauseName)));
  }
  const NodePattern& anchor_node = *elements[anchor].node();
  TARNEL_TRY(const std::vector<std::uint32_t> nodes,
             fused_list_nodes(executor, anchor_node, *anchor_node.variable));
  std::int64_t total = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Polling on a stride keeps the check cheap: with 5,000 nodes it runs at indexes 0, 2,048 and
    // 4,096.
    if (i % kFusedListStride == 0) {
      if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
    }
    TARNEL_TRY(
        const std::uint64_t count,
        fused_pattern_count(executor, elements, anchor, *anchor_node.variable, false, nodes[i]));
    // The range test must come before the cast: a count above INT64_MAX would turn negative and
    // slip past the overflow check on the addition. Unlike the grouped modes, which clamp a count,
    // the total fails here.
    if (count > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(total, static_cast<std::int64_t>(count), &total)) {
      return std::unexpected(
          fused_failure(fmt::format("count(*) overflow while executing {}", kCountOperation)));
    }
  }
  // The total is a sum of non-negative values that did not overflow, so the cast to unsigned keeps
  // its value.
  if (auto over = budget_check_work_units(*executor.work_budget, static_cast<std::uint64_t>(total),
                                          kCountOperation)) {
    return std::unexpected(fused_failure(std::move(*over)));
  }
  const ReturnItem& item = return_clause.items.front();
  std::string column = item.alias ? *item.alias : expression_column_name(item.expression);
  ResultRow row;
  bindings_insert_value(row.projected, column, Value::int64(total));
  RowSet out;
  out.rows.push_back(std::move(row));
  // The column name is moved only here, after the row insertion above has used it.
  out.columns.push_back(std::move(column));
  return out;
}

// The first error of any part wins and stops the parts not yet started.
class FirstError {
 public:
  // Later errors are dropped, so which error is reported depends on which part stores first.
  void store(EngineError error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }
  // Meant to be called once, after the parts have ended. Moving from an optional leaves it
  // engaged, so a second call would still return an error object, and a later store would be
  // ignored.
  [[nodiscard]] std::optional<EngineError> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }

 private:
  std::mutex mutex_;
  std::optional<EngineError> error_;  // guarded by mutex_
};

// Every node's count, in node order, on the query pool.
Result<std::vector<std::int64_t>, EngineError> count_groups_parallel(
    const CypherExecutor& executor, const FusedGroupPlan& plan,
    const std::vector<std::uint32_t>& nodes) {
  // Sized up front so that each part writes its own elements by index: no lock is needed and the
  // counts line up with `nodes` however the parts are scheduled.
  std::vector<std::int64_t> counts(nodes.size(), 0);
  ParallelRegion region = ParallelRegion::over(executor);
  FirstError first;
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  // Aims at about four parts per worker, so that uneven node degrees even out. With 4,096 nodes
  // and 8 workers the grain is 4096 / 32 = 128; the lower bound of 1 covers fewer nodes than 4 *
  // workers.
  const std::size_t grain = std::max<std::size_t>(1, nodes.size() / (4 * workers));
  region_run(region, nodes.size(), grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (region.stopped()) return;
      try {
        // The index is global, not relative to the part, so 4,096 nodes give polls at 0 and 2,048
        // wherever the parts are cut. The other parts learn of a stop through `region.stopped()`.
        if (i % kFusedListStride == 0) {
          if (auto stop = fused_stop(executor)) {
            // Copies the text first, because the next statement moves it into the region.
            first.store(fused_failure(*stop));
            region.record_error(std::move(*stop));
            return;
          }
        }
        auto count = fused_group_match_count(executor, plan, nodes[i]);
        if (!count) {
          first.store(std::move(count).error());
          region.record_error("fused pattern count failed");
          return;
        }
        counts[i] = *count;
      } catch (const std::exception& e) {
        first.store(fused_failure(std::string("internal error: ") + e.what()));
        region.record_error("internal error");
        return;
      }
    }
  });
  // The stored error goes first because it carries the detail, while the region may hold only a
  // generic text. The second test covers a region that stopped without an error stored here.
  if (auto error = first.take()) return std::unexpected(std::move(*error));
  if (region.stopped()) return std::unexpected(fused_failure(region.message()));
  return counts;
}

// Returns one count per listed node at the same index, zeros included; the caller relies on that
// alignment. A disk graph is counted serially whatever its size, as are lists of up to 4,095
// nodes.
Result<std::vector<std::int64_t>, EngineError> count_groups(
    const CypherExecutor& executor, const FusedGroupPlan& plan,
    const std::vector<std::uint32_t>& nodes) {
  if (executor.parallel && nodes.size() >= kFusedParallelGroups &&
      backend_disk_graph(executor.graph().backend) == nullptr) {
    return count_groups_parallel(executor, plan, nodes);
  }
  std::vector<std::int64_t> counts;
  counts.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i % kFusedListStride == 0) {
      if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
    }
    TARNEL_TRY(const std::int64_t count, fused_group_match_count(executor, plan, nodes[i]));
    counts.push_back(count);
  }
  return counts;
}

// Builds the groups from the per-target edge table. It requires `fused_node_peer_path` to have
// accepted the plan: that guarantees the edge and its single connection type, both dereferenced
// below, and an arrow into the group node, which is why the table is asked for with `false`.
RowSetResult node_grouping_peer(const CypherExecutor& executor, const FusedGroupPlan& plan,
                                const std::optional<ItemTopK>& candidate_emit) {
  if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
  const std::uint64_t type = fnv1a64(*plan.edge()->connection_type);
  TARNEL_TRY(const auto table, fused_peer_table(executor, type, false));
  const FusedTypeAdmission admission(executor, plan.group_node());
  std::vector<std::pair<std::uint32_t, std::int64_t>> entries;
  for (const auto& [node, count] : *table) {
    // A node without matches yields no MATCH row, so it must not appear as a group with count 0.
    // The table covers every target of the type, hence the filter by the group's node type.
    if (count == 0 || !admission.admits(node)) continue;
    entries.emplace_back(
        node, static_cast<std::int64_t>(std::min<std::uint64_t>(count, std::uint64_t{INT64_MAX})));
  }
  // Works on bare node and count pairs before rows exist, so group expressions are evaluated only
  // for the entries it returns.
  if (candidate_emit) {
    entries =
        fused_candidate_emit(entries, std::get<1>(*candidate_emit), std::get<2>(*candidate_emit));
  }
  std::vector<ResultRow> rows;
  rows.reserve(entries.size());
  for (const auto& [node, count] : entries) {
    if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
    TARNEL_TRY(ResultRow row, fused_group_row(executor, plan, node, count));
    rows.push_back(std::move(row));
  }
  return fused_finish(executor, plan, std::move(rows));
}

// Tries the edge table first, then falls back to listing the group end and counting node by node.
// Rows of the fallback keep the listing order.
RowSetResult node_grouping(const CypherExecutor& executor, const FusedGroupPlan& plan,
                           const std::optional<ItemTopK>& candidate_emit) {
  if (fused_node_peer_path(executor, plan, false)) {
    return node_grouping_peer(executor, plan, candidate_emit);
  }
  TARNEL_TRY(const std::vector<std::uint32_t> nodes,
             fused_list_nodes(executor, plan.group_node(), plan.variable));
  TARNEL_TRY(const std::vector<std::int64_t> counts, count_groups(executor, plan, nodes));
  std::vector<ResultRow> rows;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (counts[i] == 0) continue;
    TARNEL_TRY(ResultRow row, fused_group_row(executor, plan, nodes[i], counts[i]));
    rows.push_back(std::move(row));
  }
  return fused_finish(executor, plan, std::move(rows));
}

}  // namespace

RowSetResult execute_fused_match_return_aggregate(CypherExecutor& executor,
                                                  const std::vector<Pattern>& patterns,
                                                  const ReturnClause& return_clause,
                                                  const std::optional<ItemTopK>& top_k,
                                                  const std::optional<ItemTopK>& candidate_emit,
                                                  bool distinct_count, RowSet rows) {
  rows = RowSet{};
  // The guard protects the `front()` calls below. An empty item list would also satisfy `all_of`
  // and be taken for count-only mode.
  if (patterns.empty() || patterns.front().elements.empty() || return_clause.items.empty()) {
    return std::unexpected(fused_failure(
        fmt::format("internal error: {} without a pattern or an item", kFusedClauseName)));
  }
  const std::vector<PatternElement>& elements = patterns.front().elements;
  const bool count_only_mode = std::all_of(
      return_clause.items.begin(), return_clause.items.end(),
      [](const ReturnItem& item) { return expression_contains_aggregate(item.expression); });
  if (count_only_mode) return count_only(executor, elements, return_clause);

  TARNEL_TRY(const FusedGroupPlan plan, fused_group_plan(elements, return_clause, distinct_count));
  // Cannot be true for want of group items: `fused_group_plan` fails when no group item names a
  // variable. One bare `v` among the items is enough to make this node grouping.
  const bool property_grouping =
      std::all_of(plan.group_items.begin(), plan.group_items.end(), [&](std::size_t i) {
        return return_clause.items[i].expression.is<Expression::PropertyAccess>();
      });
  // Must be tested before `top_k`: property groups merge nodes, so ranking single nodes first
  // would rank unmerged counts.
  if (property_grouping) return fused_property_grouping(executor, plan, top_k, candidate_emit);
  if (top_k) return fused_node_top_k(executor, plan, *top_k);
  return node_grouping(executor, plan, candidate_emit);
}

// The estimate runs before the clause so that a refused query does no listing or counting.
RowSetResult run_fused_match_return_aggregate(CypherExecutor& executor,
                                              const Clause::FusedMatchReturnAggregate& clause,
                                              RowSet rows) {
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (auto refused = check_work_estimate(executor, nodes, kClauseOperation)) {
    return std::unexpected(fused_failure(std::move(*refused)));
  }
  return execute_fused_match_return_aggregate(
      executor, clause.match_clause.patterns, clause.return_clause, clause.top_k,
      clause.candidate_emit, clause.distinct_count, std::move(rows));
}

}  // namespace tarnel::engine::cypher
