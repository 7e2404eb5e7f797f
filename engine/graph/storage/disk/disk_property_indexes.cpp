#include "engine/graph/storage/disk/disk_property_indexes.h"

#include <algorithm>

namespace tarnel::engine {

NodeBounds disk_node_bounds(const DiskGraph& graph) {
  auto clamp = [](std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFull));
  };
  return {clamp(graph.node_bound()), clamp(graph.arrays.node_slots.size())};
}

bool has_property_index(const DiskGraph& graph, std::string_view node_type,
                        std::string_view property) {
  if (!graph.property_indexes) return false;
  return has_property_index(*graph.property_indexes, graph.directory, node_type, property);
}

StoredPropertyIndexHandle open_property_index(const DiskGraph& graph, std::string_view node_type,
                                              std::string_view property) {
  if (!graph.property_indexes) return nullptr;
  return open_property_index(*graph.property_indexes, graph.directory, disk_node_bounds(graph),
                             node_type, property);
}

StoredPropertyIndexHandle open_global_property_index(const DiskGraph& graph,
                                                     std::string_view property) {
  if (!graph.property_indexes) return nullptr;
  return open_global_property_index(*graph.property_indexes, graph.directory,
                                    disk_node_bounds(graph), property);
}

}  // namespace tarnel::engine
