/*
 * Estimates the heap bytes of a node value and bounds a sharded store by the sum of those
 * estimates. A lookup holds its shard's lock shared and copies the value out; an insert holds it
 * exclusively, and only one that really stores adds to the counter that all shards share. Callers
 * go on with the value the insert returns, so threads racing on one node end up with the one
 * stored first.
 */
#include "engine/graph/cypher/exec/expression/node_value_cache.h"

#include <mutex>
#include <string>
#include <utility>

#include "engine/datatypes/prop_map_rep.h"

namespace tarnel::engine::cypher {
namespace {

// What a std::string keeps beyond its own object: nothing while the text fits inline.
std::uint64_t text_heap_bytes(std::size_t size) {
  constexpr std::size_t kInline = 15;
  // A 15-byte text costs nothing here, a 16-byte text 17 bytes with its terminator.
  return size > kInline ? size + 1 : 0;
}

std::uint64_t entry_heap_bytes(const PropEntry& entry) {
  std::uint64_t bytes = sizeof(PropEntry) + text_heap_bytes(entry.name.size());
  switch (entry.value.kind()) {
    case ValueKind::String:
      bytes += entry.value.as_string().size();
      break;
    case ValueKind::List:
      // Counts the element slots only; texts or lists held by the elements are not added.
      bytes += entry.value.as_list().size() * sizeof(Value);
      break;
    default:
      break;
  }
  return bytes;
}

}  // namespace

std::uint64_t node_value_heap_estimate(const NodeValue& value) {
  std::uint64_t bytes = value.labels.size() * sizeof(std::string);
  for (const std::string& label : value.labels) bytes += text_heap_bytes(label.size());
  if (!value.properties.empty()) bytes += sizeof(PropMapRep);
  for (const PropEntry& entry : value.properties.entries()) bytes += entry_heap_bytes(entry);
  return bytes;
}

std::optional<NodeValue> NodeValueCache::find(std::uint32_t node) const {
  const Shard& shard = shards_[shard_of(node)];
  std::shared_lock lock(shard.mutex);
  const auto it = shard.entries.find(node);
  if (it == shard.entries.end()) return std::nullopt;
  return it->second;
}

NodeValue NodeValueCache::insert(NodeValue value) {
  // Read before the shard lock is taken, so the limit is soft: threads that pass the test together
  // can each still add one value.
  if (held_bytes() >= held_bytes_limit_) return value;
  // The estimate and the id must be taken before the value is moved into the map.
  const std::uint64_t bytes = node_value_heap_estimate(value);
  const std::uint32_t node = value.id;
  Shard& shard = shards_[shard_of(node)];
  std::unique_lock lock(shard.mutex);
  const auto [it, inserted] = shard.entries.try_emplace(node, std::move(value));
  if (inserted) held_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  return it->second;
}

}  // namespace tarnel::engine::cypher
