#pragma once
// The parts the grouped and ranked modes of the fused MATCH-RETURN aggregate share: the group
// analysis of a clause, the per-node match count, the group row, the listing of an endpoint's
// nodes and the per-node edge-count tables of a connection type.
//
// A group is one node of the pattern's group end (e0 or the last element, whichever carries the
// first group item's variable); its count is the number of the pattern's matches with that end
// fixed to the node: one-hop matches counted from the node's edges, or two-hop walks. A row of a
// group binds the group variable to its node and holds the group items' values and, under every
// aggregate item's name, Int64(count).
//
// Thread safety: `fused_group_match_count` only reads the graph and may run on many query-pool
// threads at once; everything else runs on the query's thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/storage/peer_counts.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

inline constexpr char kFusedClauseName[] = "FusedMatchReturnAggregate";
inline constexpr std::uint64_t kFusedListStride = 2'048;

// What the group analysis found in a clause. Borrows the clause's pattern and RETURN.
struct FusedGroupPlan {
  const std::vector<PatternElement>* elements = nullptr;
  const ReturnClause* return_clause = nullptr;
  std::size_t group_end = 0;  // 0 or elements->size() - 1
  std::string variable;
  std::vector<std::size_t> group_items;
  std::vector<std::size_t> aggregate_items;
  std::vector<std::string> names;  // per RETURN item: alias, else expression text
  bool distinct_count = false;

  [[nodiscard]] const NodePattern& group_node() const;
  [[nodiscard]] const NodePattern& far_node() const;
  [[nodiscard]] const EdgePattern* edge() const;  // e1
  [[nodiscard]] bool three_elements() const { return elements->size() == 3; }
  // e1 points into the group node / out of it (an edge without direction does neither).
  [[nodiscard]] bool into_group() const;
  [[nodiscard]] bool out_of_group() const;
};

// The group analysis, with its three failure texts.
[[nodiscard]] Result<FusedGroupPlan, EngineError> fused_group_plan(
    const std::vector<PatternElement>& elements, const ReturnClause& return_clause,
    bool distinct_count);

// An execution error with `message`.
[[nodiscard]] EngineError fused_failure(std::string message);

// The deadline's or the cancel flag's text when the run must stop.
[[nodiscard]] std::optional<std::string> fused_stop(const CypherExecutor& executor);

// The nodes of the pattern executor's matches of `node` alone, in match order.
[[nodiscard]] Result<std::vector<std::uint32_t>, EngineError> fused_list_nodes(
    const CypherExecutor& executor, const NodePattern& node, const std::string& variable);

// The node each match binds to `variable` (its first node binding of that name), in match order.
[[nodiscard]] std::vector<std::uint32_t> fused_group_nodes_from_matches(
    const std::vector<PatternMatch>& matches, const std::string& variable);

// The pattern's matches with the end `end` (0 or the last element) fixed to `node`.
[[nodiscard]] Result<std::uint64_t, EngineError> fused_pattern_count(
    const CypherExecutor& executor, const std::vector<PatternElement>& elements, std::size_t end,
    const std::string& variable, bool distinct, std::uint32_t node);

// The group's count: 0 when the one-hop count does not apply to the pattern.
[[nodiscard]] Result<std::int64_t, EngineError> fused_group_match_count(
    const CypherExecutor& executor, const FusedGroupPlan& plan, std::uint32_t node);

[[nodiscard]] Result<ResultRow, EngineError> fused_group_row(const CypherExecutor& executor,
                                                             const FusedGroupPlan& plan,
                                                             std::uint32_t node,
                                                             std::int64_t count);

// The edges of a connection type per group node, on the side of the edge that `outgoing` names
// (false: per target, true: per source). The in-memory backend's table is shared from its cache.
[[nodiscard]] Result<std::shared_ptr<const PeerCounts>, EngineError> fused_peer_table(
    const CypherExecutor& executor, std::uint64_t type, bool outgoing);

// Whether the node-grouping peer path may answer the plan: three elements, no distinct count, a
// group node with no property conditions nor further labels, a bare far node, one plain
// connection type, an edge pointing into the group (or out of it with `either_direction`), and a
// backend with a table (not the forked overlay).
[[nodiscard]] bool fused_node_peer_path(const CypherExecutor& executor, const FusedGroupPlan& plan,
                                        bool either_direction);

// Whether `node` is admitted as a group by the group node pattern's type: every node when it has
// none; none when the type index does not know it.
class FusedTypeAdmission {
 public:
  FusedTypeAdmission(const CypherExecutor& executor, const NodePattern& group_node);
  [[nodiscard]] bool admits(std::uint32_t node) const;

 private:
  bool any_ = true;
  std::vector<bool> members_;
};

// HAVING (when present), then the RETURN's column names.
[[nodiscard]] RowSetResult fused_finish(const CypherExecutor& executor, const FusedGroupPlan& plan,
                                        std::vector<ResultRow> rows);

// The RowSet of `rows` under the RETURN's column names, without HAVING.
[[nodiscard]] RowSet fused_rows(const FusedGroupPlan& plan, std::vector<ResultRow> rows);

}  // namespace tarnel::engine::cypher
