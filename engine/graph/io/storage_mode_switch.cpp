/*
 * Rebuilds a graph's backend as memory or mapped around the same slot graph and column stores. All
 * refusals come before anything is moved, so a refused switch leaves the graph untouched. After
 * that the slots are taken out of the old handle, placed in a new backend with the column stores,
 * and the result replaces the old backend.
 */
#include "engine/graph/io/storage_mode_switch.h"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_options.h"

namespace tarnel::engine {
namespace {

// The slot graph of a shared handle: moved out when this is the only holder, copied otherwise.
template <class Handle>
StableGraph take_slots(Handle& handle) {
  // Moving out of a handle with other holders would empty the graph they still use.
  if (handle.use_count() == 1) return std::move(handle->graph);
  return handle->graph;
}

}  // namespace

StorageMode current_storage_mode(const DirGraph& graph) {
  switch (resolve(graph.backend).kind()) {
    case BackendKind::Mapped:
      return StorageMode::Mapped;
    case BackendKind::Disk:
      return StorageMode::Disk;
    default:
      return StorageMode::Memory;
  }
}

Result<void, std::string> set_storage_mode(DirGraph& graph, StorageMode target) {
  StorageMode current = current_storage_mode(graph);
  // Tested before the disk refusals, so asking a disk graph for disk mode succeeds.
  if (current == target) return {};
  if (current == StorageMode::Disk) return std::unexpected(disk_directory_refusal(target));
  if (target == StorageMode::Disk) return std::unexpected(disk_in_place_refusal(current));

  // Collected while the backend is still whole, as take_slots may move the slot graph out of it.
  auto stores = backend_column_stores_iter(graph.backend);
  // Only a backend that owns its slot graph can hand it over; an overlay or a wrapper around
  // another backend would lose what it layers on top.
  auto* memory = std::get_if<MemoryGraphHandle>(&graph.backend.handle);
  auto* mapped = std::get_if<MappedGraphHandle>(&graph.backend.handle);
  if (!memory && !mapped) {
    return std::unexpected(fmt::format(
        "cannot switch storage mode to '{}' on a graph with write-ahead logging already "
        "attached. Open the graph in the mode you want, then enable durability.",
        storage_mode_name(target)));
  }
  StableGraph slots = memory ? take_slots(*memory) : take_slots(*mapped);

  if (target == StorageMode::Memory) {
    MemoryGraph memory = memory_graph_from_stable_graph(std::move(slots));
    for (auto& [type, store] : stores)
      memory.column_stores.insert_or_assign(type, std::move(store));
    graph.backend = GraphBackend::memory(std::move(memory));
  } else {
    MappedGraph mapped_graph;
    // Both bounds are read before the slots are moved away below. The graph is compact when the
    // counts reach the bounds, leaving no vacant slot beneath them; 3 nodes under a bound of 4
    // make it not compact.
    const std::uint32_t node_bound = slots.occupied_node_bound();
    const std::uint32_t edge_bound = slots.occupied_edge_bound();
    mapped_graph.compact = slots.node_count() == node_bound && slots.edge_count() == edge_bound;
    mapped_graph.graph = std::move(slots);
    for (auto& [type, store] : stores)
      mapped_graph.column_stores.insert_or_assign(type, std::move(store));
    graph.backend = GraphBackend::mapped(std::move(mapped_graph));
  }
  graph.mapped_mode = target == StorageMode::Mapped;
  return {};
}

}  // namespace tarnel::engine
