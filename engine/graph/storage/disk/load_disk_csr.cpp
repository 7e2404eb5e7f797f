#include "engine/graph/storage/disk/load_disk_csr.h"

#include <sys/stat.h>

#include <fmt/format.h>

namespace tarnel::engine {
namespace {

bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Opens "<base>.bin" with `count` elements, or with as many as the file holds when no count is
// declared.
template <class T>
Result<MmapOrVec<T>, IoError> open_array(const std::filesystem::path& root, const char* name,
                                         std::optional<std::uint64_t> count) {
  const auto path = root / fmt::format("{}.bin", name);
  if (!path_exists(path)) {
    if (path_exists(root / fmt::format("{}.bin.zst", name))) {
      return std::unexpected(
          IoError{IoErrorKind::Unsupported,
                  fmt::format("compressed adjacency array '{}' is not supported by this reader",
                              (root / fmt::format("{}.bin.zst", name)).string())});
    }
    if (count.value_or(0) > 0) {
      return std::unexpected(IoError::invalid_data(fmt::format(
          "adjacency array '{}' is missing but {} elements are declared", path.string(), *count)));
    }
    return MmapOrVec<T>();
  }
  std::uint64_t len = 0;
  if (count) {
    len = *count;
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
    len = static_cast<std::uint64_t>(st.st_size) / sizeof(T);
  }
  auto opened = MmapOrVec<T>::open(path.string(), len);
  if (!opened)
    return std::unexpected(opened.error().wrap("opening adjacency array", path.string()));
  return opened;
}

}  // namespace

Result<DiskArrays, IoError> load_disk_csr(const std::filesystem::path& dir,
                                          const DiskCsrCounts& c) {
  std::filesystem::path root = dir;
  if (c.csr_layout_version != 0) {
    root = dir / "seg_000";
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return std::unexpected(IoError::invalid_data(
          fmt::format("csr_layout_version={} but no seg_NNN/ directory found under {}",
                      c.csr_layout_version, dir.string())));
    }
  }
  DiskArrays a;
  TARNEL_TRY(a.node_slots, open_array<NodeSlot>(root, "node_slots", c.node_slots_len));
  TARNEL_TRY(a.out_offsets, open_array<std::uint64_t>(root, "out_offsets", c.out_offsets_len));
  TARNEL_TRY(a.out_edges, open_array<CsrEntry>(root, "out_edges", c.out_edges_len));
  TARNEL_TRY(a.in_offsets, open_array<std::uint64_t>(root, "in_offsets", c.in_offsets_len));
  TARNEL_TRY(a.in_edges, open_array<CsrEntry>(root, "in_edges", c.in_edges_len));
  TARNEL_TRY(a.edge_endpoints,
             open_array<EdgeEndpoint>(root, "edge_endpoints", c.edge_endpoints_len));
  TARNEL_TRY(a.conn_type_index_types,
             open_array<std::uint64_t>(root, "conn_type_index_types", std::nullopt));
  TARNEL_TRY(a.conn_type_index_offsets,
             open_array<std::uint64_t>(root, "conn_type_index_offsets", std::nullopt));
  TARNEL_TRY(a.conn_type_index_sources,
             open_array<std::uint32_t>(root, "conn_type_index_sources", std::nullopt));
  TARNEL_TRY(a.peer_count_types, open_array<std::uint64_t>(root, "peer_count_types", std::nullopt));
  TARNEL_TRY(a.peer_count_offsets,
             open_array<std::uint64_t>(root, "peer_count_offsets", std::nullopt));
  TARNEL_TRY(a.peer_count_entries,
             open_array<std::uint32_t>(root, "peer_count_entries", std::nullopt));
  TARNEL_TRY_VOID(check_disk_arrays(a, c.next_edge_idx));
  return a;
}

}  // namespace tarnel::engine
