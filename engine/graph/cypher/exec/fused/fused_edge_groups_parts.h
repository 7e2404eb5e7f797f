#pragma once
// The parts the edge walk of the fused one-hop grouped aggregate (fused_edge_groups.h) shares with
// its edge-array scan: the group table, the run's context and the reads of node properties.
// Internal to it.
//
// Thread safety: a table belongs to one range; the context is read by every range.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups_plan.h"
#include "engine/graph/cypher/exec/fused/group_index.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct GraphBackend;
}

namespace tarnel::engine::cypher {

class CypherExecutor;

namespace edge_groups {

struct Group {
  std::vector<Value> key;
  std::uint64_t hash = 0;
  std::uint32_t start = 0;  // the first match
  std::uint32_t far = 0;
  std::uint32_t edge = 0;
  std::vector<AggState> states;
};

// One range's groups, in the order their first match was met.
struct Table {
  std::vector<Group> groups;
  FusedGroupIndex index;
  std::uint64_t rows = 0;
};

inline std::uint64_t key_hash(std::span<const Value* const> parts) {
  FxHasher hasher;
  for (const Value* part : parts) hash_value(*part, hasher);
  return hasher.finish();
}

inline bool key_equals(const std::vector<Value>& key, std::span<const Value* const> parts) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!value_eq(key[k], *parts[k])) return false;
  }
  return true;
}

// Whether the aggregate reads a value per match (a property), rather than counting matches or the
// node of its role.
inline bool reads_value(Op op) { return op != Op::Rows && op != Op::DistinctNodes; }

// Feeds one match into the aggregate's state: `node` is the match's node of the aggregate's role,
// `value` the property it reads (when it reads one).
inline void feed_aggregate(AggState& state, Op op, std::uint32_t node, const Value* value) {
  switch (op) {
    case Op::Rows:
      ++state.count;
      return;
    case Op::NonNull:
    case Op::CollectSize:
      if (!value->is_null()) ++state.count;
      return;
    case Op::Sum:
      aggregate_update(state, *value, AggKind::Sum);
      return;
    case Op::DistinctNodes:
      if (!state.distinct_nodes) state.distinct_nodes.emplace();
      state.distinct_nodes->insert(node);
      return;
    case Op::DistinctValues:
    case Op::CollectDistinctSize:
      if (value->is_null()) return;
      if (!state.distinct_values) state.distinct_values.emplace();
      if (!state.distinct_values->seen.contains(*value)) state.distinct_values->insert(*value);
      return;
  }
}

// The number of distinct nodes or values a Distinct aggregate's state holds.
inline std::uint64_t distinct_count(const AggState& state) {
  return (state.distinct_nodes ? state.distinct_nodes->size() : 0) +
         (state.distinct_values ? state.distinct_values->values.size() : 0);
}

// How a node property of a key or an aggregate is read: in place from the node's view as the
// property access reads it (off a directory), or through the evaluator. On a directory a stored
// property is read from the backend directly where its name is neither of the node type's
// declared id and title fields nor a built-in (`disk`); the evaluator answers the rest.
struct NodeRead {
  bool in_place = false;
  bool disk = false;
  std::string_view name;
  InternedKey key;
  bool alias = false;  // a declared id or title field's name
};

[[nodiscard]] NodeRead node_read_of(const CypherExecutor& executor, const Expression* expression);

struct Context {
  const CypherExecutor* executor = nullptr;
  const Plan* plan = nullptr;
  const DirGraph* graph = nullptr;
  const GraphBackend* backend = nullptr;  // resolved
  bool neighbour_lists = false;           // a directory's anonymous hop: peers only
  bool test_far = false;
  std::vector<NodeRead> key_reads;  // per key
  std::vector<NodeRead> agg_reads;  // per aggregate
};

// The property of `node` that `expression` reads, `row` binding its variable to `node`; false
// when the read fails.
[[nodiscard]] bool read_node_value(const Context& cx, const NodeRead& read, std::uint32_t node,
                                   const Expression& expression, const ResultRow& row, Value& into);

// What the edge-array scan gives.
enum class ScanEnd { NotApplicable, Done, Stopped };

// On a slot graph, for a plan whose keys all read the start node and whose aggregates read only
// the far node, when the start nodes are few beside the edges: every node's aggregates from one
// parallel scan of the edge arrays (integers only; a float met leaves the walk to answer), then
// the groups in start-node order. `table` receives them; the first match's far node and edge are
// left 0 (no key reads them).
[[nodiscard]] ScanEnd scan_start_groups(const Context& cx, const std::vector<std::uint32_t>& nodes,
                                        ParallelRegion& region, Table& table);

}  // namespace edge_groups
}  // namespace tarnel::engine::cypher
