#include "engine/graph/storage/disk/disk_open_checks.h"

#include <string_view>

#include <fmt/format.h>

#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {
namespace {

IoError meta_misfit(std::string_view what) {
  return IoError::invalid_data(fmt::format("invalid disk_graph_meta.json: {}", what));
}

}  // namespace

Status<IoError> check_disk_graph_counts(const DiskArrays& arrays,
                                        const std::vector<std::uint32_t>& free_node_slots,
                                        std::uint32_t next_edge_idx) {
  const std::uint64_t stored_edges = arrays.edge_endpoints.size();
  if (next_edge_idx < stored_edges) {
    return std::unexpected(meta_misfit(
        fmt::format("next_edge_idx {} is below the {} stored edges", next_edge_idx, stored_edges)));
  }
  const std::uint64_t bound = arrays.node_slots.size();
  U32Set seen;
  seen.reserve(free_node_slots.size());
  for (const std::uint32_t slot : free_node_slots) {
    if (slot >= bound) {
      return std::unexpected(meta_misfit(
          fmt::format("free node slot {} is at or past the node bound {}", slot, bound)));
    }
    if (arrays.node_slots.get(slot).is_live()) {
      return std::unexpected(meta_misfit(fmt::format("free node slot {} holds a live node", slot)));
    }
    if (!seen.insert(slot).second) {
      return std::unexpected(meta_misfit(fmt::format("free node slot {} is listed twice", slot)));
    }
  }
  return {};
}

}  // namespace tarnel::engine
