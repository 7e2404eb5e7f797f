/*
 * Matches the entries of a retrieval to the slots of an embedding store and maps each chosen node
 * to its entry position. It starts in aligned mode when the sizes and the start node fit, and
 * drops for good to checking node type and store membership at the first entry that differs.
 */
#include "engine/graph/values/vector_candidates.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

namespace {

std::optional<std::uint32_t> named_node(const CandidateEntry& entry, std::string_view name) {
  for (const auto& [pair_name, node] : entry) {
    if (pair_name == name) return node;
  }
  return std::nullopt;
}

bool has_type_name(const DirGraph& graph, std::uint32_t node, std::string_view type_name) {
  const auto scope = arena_begin_read(graph.backend);
  const NodeRecord* record = backend_node_slot(graph.backend, node);
  if (record == nullptr) return false;
  const auto name = graph.interner.resolve(record->node_type);
  return name && *name == type_name;
}

}  // namespace

std::optional<VectorCandidates> resolve_vector_candidates(
    const DirGraph& graph, std::string_view entry_name, std::string_view node_type_name,
    const EmbeddingStore& store, std::uint32_t start_node,
    const std::vector<CandidateEntry>& entries) {
  VectorCandidates result;
  result.positions.reserve(entries.size());
  result.positions.emplace(start_node, 0);
  const std::vector<std::uint32_t>& store_nodes = store.slot_nodes;
  // Equal sizes also keep `store_nodes[k]` in range in the loop, where it is read only while
  // aligned.
  bool aligned = entries.size() == store_nodes.size() && !store_nodes.empty() &&
                 store_nodes.front() == start_node;
  if (!aligned && !store.node_slots.contains(start_node)) return std::nullopt;

  // Entry 0 is never read; the start node already holds position 0.
  for (std::uint32_t k = 1; k < entries.size(); ++k) {
    const auto node = named_node(entries[k], entry_name);
    if (!node) return std::nullopt;
    if (!(aligned && *node == store_nodes[k])) {
      if (!has_type_name(graph, *node, node_type_name) || !store.node_slots.contains(*node)) {
        return std::nullopt;
      }
      aligned = false;
    }
    // A failed insert means the node already has a position, which includes a later entry naming
    // the start node again.
    if (!result.positions.emplace(*node, k).second) return std::nullopt;
  }
  result.aligned = aligned;
  return result;
}

}  // namespace tarnel::engine
