/*
 * Tests whether the arrays of a disk graph fit together, looking only at array lengths and the
 * last element of each offsets array. check_disk_arrays runs the checks in turn and stops at the
 * first failure, which misfit turns into an invalid-data error naming the arrays involved.
 */
#include "engine/graph/storage/disk/disk_arrays.h"

#include <fmt/format.h>

namespace tarnel::engine {
namespace {

IoError misfit(std::string_view what) {
  return IoError::invalid_data(fmt::format("invalid disk graph arrays: {}", what));
}

// The last offset of a non-empty offsets array, scaled by `per_offset` entries, must not pass
// the entry array's length.
Status<IoError> check_tail(const MmapOrVec<std::uint64_t>& offsets, std::string_view offsets_name,
                           std::uint64_t entries_len, std::string_view entries_name,
                           std::uint64_t per_offset = 1) {
  // Without offsets there is no last element to read, so an empty array passes.
  if (offsets.empty()) return {};
  const std::uint64_t last = offsets.get(offsets.size() - 1);
  // The length is divided instead of the offset being multiplied, since a huge offset from a file
  // could overflow the product. With per_offset 2 and 10 entries, a last offset of 5 passes and 6
  // is refused.
  if (last > entries_len / per_offset) {
    return std::unexpected(misfit(fmt::format("{} ends at {} but {} holds {} entries", offsets_name,
                                              last, entries_name, entries_len / per_offset)));
  }
  return {};
}

Status<IoError> check_typed(const MmapOrVec<std::uint64_t>& types, std::string_view types_name,
                            const MmapOrVec<std::uint64_t>& offsets,
                            std::string_view offsets_name) {
  // An empty type array may come with no offsets or with a single one; three types need exactly
  // four offsets.
  const bool both_empty = types.empty() && offsets.size() <= 1;
  if (!both_empty && offsets.size() != types.size() + 1) {
    return std::unexpected(
        misfit(fmt::format("{} holds {} offsets for {} entries of {}", offsets_name, offsets.size(),
                           types.size(), types_name)));
  }
  return {};
}

}  // namespace

Status<IoError> check_disk_arrays(const DiskArrays& a, std::uint32_t next_edge_idx) {
  TARNEL_TRY_VOID(check_tail(a.out_offsets, "out_offsets", a.out_edges.size(), "out_edges"));
  TARNEL_TRY_VOID(check_tail(a.in_offsets, "in_offsets", a.in_edges.size(), "in_edges"));
  TARNEL_TRY_VOID(check_typed(a.conn_type_index_types, "conn_type_index_types",
                              a.conn_type_index_offsets, "conn_type_index_offsets"));
  TARNEL_TRY_VOID(check_tail(a.conn_type_index_offsets, "conn_type_index_offsets",
                             a.conn_type_index_sources.size(), "conn_type_index_sources"));
  TARNEL_TRY_VOID(check_typed(a.peer_count_types, "peer_count_types", a.peer_count_offsets,
                              "peer_count_offsets"));
  // Each unit of these offsets covers two stored numbers, hence the factor 2.
  TARNEL_TRY_VOID(check_tail(a.peer_count_offsets, "peer_count_offsets",
                             a.peer_count_entries.size(), "peer_count_entries", 2));
  // Equality is allowed because next_edge_idx is one past the last edge: with 5 stored endpoints,
  // 5 passes and 6 fails.
  if (next_edge_idx > a.edge_endpoints.size()) {
    return std::unexpected(misfit(fmt::format("next_edge_idx {} is past the {} stored edges",
                                              next_edge_idx, a.edge_endpoints.size())));
  }
  return {};
}

}  // namespace tarnel::engine
