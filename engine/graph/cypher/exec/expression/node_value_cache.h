#pragma once
// The run's node values as the evaluator materialises them (node variables, the nodes of paths,
// nodes(p), properties()): one value per node, so that every row, path or list of the run that
// holds a node shares one property map with every other holder of that node instead of building
// a map of its own. A path holds its nodes' maps, so a query that collects 400,000 one-edge paths
// over 65,000 nodes keeps 65,000 maps, not 800,000.
//
// A read query sees one unchanging graph, so a cached value never goes stale within the run; the
// cache lives as long as the run's executors (a CALL { } body shares its parent's) and its
// references go with them, leaving each map to its last holder.
//
// What the cache alone keeps alive (the maps of rows that were streamed out and dropped) is
// bounded: past `kHeldBytesLimit` (by default) of estimated map bytes it stores no more nodes, and
// values are built per call as without it. Answers never depend on whether a node was cached.
//
// 64 shards, a node's shard being its index AND 63, each a map behind its own reader-writer lock.
//
// Thread safety: all members may be called from any thread; shards are independent.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

class NodeValueCache {
 public:
  static constexpr std::size_t kShardCount = 64;
  static constexpr std::uint64_t kHeldBytesLimit = std::uint64_t{128} << 20;

  explicit NodeValueCache(std::uint64_t held_bytes_limit = kHeldBytesLimit)
      : held_bytes_limit_(held_bytes_limit) {}

  // A copy of the cached value of the node (its property map shared), or none.
  [[nodiscard]] std::optional<NodeValue> find(std::uint32_t node) const;
  // Stores the node's value unless one is stored already or the cache is full; returns a copy of
  // the stored value, or `value` itself when nothing was stored.
  [[nodiscard]] NodeValue insert(NodeValue value);

  // The estimated bytes of the maps stored so far.
  [[nodiscard]] std::uint64_t held_bytes() const {
    return held_bytes_.load(std::memory_order_relaxed);
  }

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::uint32_t, NodeValue> entries;  // guarded by mutex
  };
  [[nodiscard]] static std::size_t shard_of(std::uint32_t node) { return node & (kShardCount - 1); }

  const std::uint64_t held_bytes_limit_;
  std::array<Shard, kShardCount> shards_;
  std::atomic<std::uint64_t> held_bytes_{0};
};

// The bytes a node value's labels and map take on the heap, roughly: what the cache's bound
// counts.
[[nodiscard]] std::uint64_t node_value_heap_estimate(const NodeValue& value);

}  // namespace tarnel::engine::cypher
