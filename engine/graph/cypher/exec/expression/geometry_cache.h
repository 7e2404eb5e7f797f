#pragma once
// The run's cache of node geometries resolved for spatial predicates: 64 shards, a node's shard
// being its index AND 63, each a map from node index to geometry behind its own reader-writer
// lock, so that parallel workers rarely contend. The geometry type belongs to the spatial code.
//
// Thread safety: all members may be called from any thread; shards are independent.

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace tarnel::engine::cypher {

struct NodeGeometry;

class GeometryCache {
 public:
  static constexpr std::size_t kShardCount = 64;

  // The cached geometry of the node, or nullptr.
  [[nodiscard]] std::shared_ptr<const NodeGeometry> find(std::uint32_t node) const;
  // Stores the node's geometry unless one is stored already; returns the stored one.
  std::shared_ptr<const NodeGeometry> insert(std::uint32_t node,
                                             std::shared_ptr<const NodeGeometry> geometry);

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<const NodeGeometry>> entries;  // guarded
  };
  [[nodiscard]] static std::size_t shard_of(std::uint32_t node) { return node & (kShardCount - 1); }

  std::array<Shard, kShardCount> shards_;
};

}  // namespace tarnel::engine::cypher
