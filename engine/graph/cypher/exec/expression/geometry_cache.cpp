/*
 * Reads under a shared lock and inserts under an exclusive one, holding only the node's own shard;
 * node 70 uses shard 6.
 */
#include "engine/graph/cypher/exec/expression/geometry_cache.h"

#include <mutex>
#include <utility>

namespace tarnel::engine::cypher {

std::shared_ptr<const NodeGeometry> GeometryCache::find(std::uint32_t node) const {
  const Shard& shard = shards_[shard_of(node)];
  std::shared_lock lock(shard.mutex);
  const auto it = shard.entries.find(node);
  return it == shard.entries.end() ? nullptr : it->second;
}

std::shared_ptr<const NodeGeometry> GeometryCache::insert(
    std::uint32_t node, std::shared_ptr<const NodeGeometry> geometry) {
  Shard& shard = shards_[shard_of(node)];
  std::unique_lock lock(shard.mutex);
  // try_emplace keeps an existing entry, so workers that built the same node at once all receive
  // one object.
  return shard.entries.try_emplace(node, std::move(geometry)).first->second;
}

}  // namespace tarnel::engine::cypher
