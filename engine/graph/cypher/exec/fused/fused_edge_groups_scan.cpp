/*
 * Builds the groups of a plan keyed by its start node from a single parallel pass over the edge
 * arrays. Each chunk of edges collects totals per start node in a map of its own, so the workers
 * share no totals. The calling thread then merges the maps and folds the nodes, in the order
 * given, into groups by key value. The table counts only when the result is Done: a float or a
 * failed key read can end the last step after some groups were added.
 */
#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups_parts.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher::edge_groups {
namespace {

// Marks a node number that is not among the start nodes; other entries are positions in that list.
constexpr std::uint32_t kNotStart = UINT32_MAX;
// The scan serves plans whose start nodes are at most this share of the edge slots.
constexpr std::uint64_t kEdgesPerStartNode = 16;
// Edges one chunk visits between two tests for a stop.
constexpr std::uint64_t kScanCheckStride = 1u << 16;

// One start node's matches.
struct NodeTotals {
  // Zero means that the start node had no match, and it then yields no group.
  std::uint64_t rows = 0;
  std::vector<AggState> states;
};

// Keys must read the start node, because totals are kept per start node and a key from the far
// node or the edge would split them. Rows passes whatever its role, as it reads no node. With
// 1,000 start nodes, 16,000 edge slots qualify and 15,999 do not.
bool scan_fits(const Context& cx, const std::vector<std::uint32_t>& nodes) {
  const BackendKind kind = cx.backend->kind();
  if (kind != BackendKind::Memory && kind != BackendKind::Mapped) return false;
  const Plan& plan = *cx.plan;
  for (const Key& key : plan.keys) {
    if (key.role != Role::Start) return false;
  }
  for (const Aggregate& aggregate : plan.aggregates) {
    if (aggregate.op != Op::Rows && aggregate.role != Role::Far) return false;
  }
  const std::uint64_t edges = backend_edge_walk_bound(*cx.backend);
  return !nodes.empty() && nodes.size() * kEdgesPerStartNode <= edges;
}

// True once a numeric state has met a non-integer, as with 1 and 2.5. Float addition depends on
// order, so totals cut by chunk could differ in the last digits from those of a walk.
bool float_seen(const std::vector<AggState>& states) {
  return std::any_of(states.begin(), states.end(),
                     [](const AggState& state) { return state.saw_numeric && !state.all_int; });
}

}  // namespace

ScanEnd scan_start_groups(const Context& cx, const std::vector<std::uint32_t>& nodes,
                          ParallelRegion& region, Table& table) {
  if (!scan_fits(cx, nodes)) return ScanEnd::NotApplicable;
  const Plan& plan = *cx.plan;
  const std::size_t aggregates = plan.aggregates.size();
  // Maps a node number to its position in `nodes`, giving each edge a constant-time test. A node
  // listed twice keeps its later position, so its matches are counted once.
  std::vector<std::uint32_t> slot_of(backend_node_bound(*cx.backend), kNotStart);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] < slot_of.size()) slot_of[nodes[i]] = static_cast<std::uint32_t>(i);
  }
  const std::uint64_t bound = backend_edge_walk_bound(*cx.backend);
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  // Aims at about four chunks per worker with a floor of 4,096 slots. For 1,000,000 slots and 8
  // workers a chunk is 31,251 slots, which makes 32 chunks.
  const std::uint64_t chunk = std::max<std::uint64_t>(4'096, bound / (4 * workers) + 1);
  const std::size_t chunks = static_cast<std::size_t>((bound + chunk - 1) / chunk);
  std::vector<std::unordered_map<std::uint32_t, NodeTotals>> parts(chunks);
  std::atomic<bool> declined{false};

  region_run(region, chunks, 1, [&](std::size_t first, std::size_t last) {
    ResultRow far_row;
    // The row's only binding is made once and its node number overwritten for each match, which is
    // why front() is the right entry below.
    if (plan.far->variable) bindings_insert_node(far_row.node_bindings, *plan.far->variable, 0);
    Value value;
    for (std::size_t c = first; c < last; ++c) {
      std::unordered_map<std::uint32_t, NodeTotals>& part = parts[c];
      std::uint64_t seen = 0;
      backend_live_edges_in(
          *cx.backend, c * chunk, std::min(bound, (c + 1) * chunk),
          [&](std::uint32_t source, std::uint32_t target, InternedKey type) -> bool {
            // Counts edges of every type, so a stop is noticed even where none of them match. The
            // stride has already thinned the tests, hence EveryItem.
            if (++seen % kScanCheckStride == 0 &&
                (region.stopped() || region.check(0, CheckRule::EveryItem))) {
              return false;
            }
            if (type != plan.type) return true;
            // For an incoming hop the ends swap: an edge from 5 to 9 has start 9 and peer 5.
            const bool outgoing = plan.direction == Direction::Outgoing;
            const std::uint32_t start = outgoing ? source : target;
            const std::uint32_t peer = outgoing ? target : source;
            // The bound test must come first, as it guards the lookup.
            if (start >= slot_of.size() || slot_of[start] == kNotStart) return true;
            if (cx.test_far && !node_carries_pattern_labels(*cx.graph, peer, *plan.far)) {
              return true;
            }
            NodeTotals& totals = part[slot_of[start]];
            // The plan has at least one aggregate, so empty states can only mean that this entry
            // is new.
            if (totals.states.empty()) totals.states.assign(aggregates, AggState{});
            ++totals.rows;
            if (!far_row.node_bindings.empty()) far_row.node_bindings.front().second = peer;
            for (std::size_t a = 0; a < aggregates; ++a) {
              const Aggregate& aggregate = plan.aggregates[a];
              AggState& state = totals.states[a];
              if (reads_value(aggregate.op) &&
                  !read_node_value(cx, cx.agg_reads[a], peer, *aggregate.argument, far_row,
                                   value)) {
                // Ends this chunk at once; other workers see the flag when they finish their
                // current chunk.
                declined.store(true, std::memory_order_relaxed);
                return false;
              }
              // For Rows and DistinctNodes `value` may be left over from an earlier read, which is
              // harmless because those ops ignore it.
              feed_aggregate(state, aggregate.op, peer, &value);
            }
            return true;
          });
      if (declined.load(std::memory_order_relaxed) || region.stopped()) return;
    }
  });
  // A stop is reported ahead of a declined read, so a cancelled run is not handed on to the edge
  // walk.
  if (region.stopped()) return ScanEnd::Stopped;
  if (declined.load()) return ScanEnd::NotApplicable;

  // Per start node, in any order: counts and integer totals do not depend on it.
  std::vector<NodeTotals> totals(nodes.size());
  for (auto& part : parts) {
    // Chunks cut the edge arrays and not the start nodes, so one node's matches may lie in several
    // parts. The first part is moved in whole and later ones are merged.
    for (auto& [slot, found] : part) {
      NodeTotals& into = totals[slot];
      if (into.states.empty()) {
        into = std::move(found);
        continue;
      }
      into.rows += found.rows;
      for (std::size_t a = 0; a < aggregates; ++a) {
        aggregate_merge(into.states[a], std::move(found.states[a]));
      }
    }
  }
  ResultRow start_row;
  if (plan.start->variable) bindings_insert_node(start_row.node_bindings, *plan.start->variable, 0);
  // Both vectors are reused for every node; key_parts points into key_values, which must therefore
  // not be resized.
  std::vector<Value> key_values(plan.keys.size());
  std::vector<const Value*> key_parts(plan.keys.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (region.check(i, CheckRule::Every4096th)) return ScanEnd::Stopped;
    NodeTotals& node = totals[i];
    if (node.rows == 0) continue;
    if (float_seen(node.states)) return ScanEnd::NotApplicable;
    if (!start_row.node_bindings.empty()) start_row.node_bindings.front().second = nodes[i];
    for (std::size_t k = 0; k < plan.keys.size(); ++k) {
      const Key& key = plan.keys[k];
      if (key.bare) {
        // A bare key is compared by node number, so no property is read for it.
        key_values[k] = Value::int64(nodes[i]);
      } else if (!read_node_value(cx, cx.key_reads[k], nodes[i], *key.expression, start_row,
                                  key_values[k])) {
        return ScanEnd::NotApplicable;
      }
      key_parts[k] = &key_values[k];
    }
    table.rows += node.rows;
    const std::uint64_t hash = key_hash(key_parts);
    // The hash narrows the search and key_equals confirms it. Two start nodes with equal keys and
    // 3 and 4 matches end in one group, and table.rows grows by 7.
    const auto found = table.index.find(
        hash, [&](std::uint32_t g) { return key_equals(table.groups[g].key, key_parts); });
    if (found) {
      std::vector<AggState>& states = table.groups[*found].states;
      for (std::size_t a = 0; a < aggregates; ++a) {
        aggregate_merge(states[a], std::move(node.states[a]));
      }
      continue;
    }
    Group group;
    // Copied rather than moved, since key_values is filled again for the next node.
    group.key = key_values;
    group.hash = hash;
    group.start = nodes[i];
    group.states = std::move(node.states);
    // Stores the position the group is about to take, so it must run before the push_back.
    table.index.insert(hash, static_cast<std::uint32_t>(table.groups.size()));
    table.groups.push_back(std::move(group));
  }
  return ScanEnd::Done;
}

}  // namespace tarnel::engine::cypher::edge_groups
