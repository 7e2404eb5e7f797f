/*
 * Resolves each array's base name to a plain or a compressed file, opens it as a typed array and
 * gathers the results in one DiskArrays. Arrays with a declared length go through open_counted.
 * The index arrays go through open_sized, which derives the length from the file and prefers the
 * plain form when both exist. The first error ends the load, so a caller gets a set that passed
 * the joint check at the end, or no arrays at all.
 */
#include "engine/graph/storage/disk/load_disk_csr.h"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "engine/graph/storage/mapped/column_files.h"

namespace tarnel::engine {
namespace {

// Any stat failure counts as absent, a denied permission as much as a missing file.
bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Appends with += because / would add a separator: "node_slots" and ".bin.zst" give
// "node_slots.bin.zst".
std::filesystem::path with_suffix(const std::filesystem::path& base, const char* suffix) {
  auto path = base;
  path += suffix;
  return path;
}

// An array the count record sizes.
template <class T>
Result<MmapOrVec<T>, IoError> open_counted(const std::filesystem::path& root, const char* name,
                                           std::uint64_t count,
                                           const std::filesystem::path& cache_dir) {
  const auto base = root / name;
  const auto plain = with_suffix(base, ".bin");
  // Checked ahead of the load so that the refusal names the array and its declared count. A count
  // of 0 passes whether or not a file exists.
  if (count > 0 && !path_exists(plain) && !path_exists(with_suffix(base, ".bin.zst"))) {
    return std::unexpected(IoError::invalid_data(fmt::format(
        "adjacency array '{}' is missing but {} elements are declared", plain.string(), count)));
  }
  auto opened = load_column_file<T>(base, count, cache_dir);
  if (!opened)
    return std::unexpected(opened.error().wrap("opening adjacency array", plain.string()));
  return opened;
}

// An array sized by its file; a compressed one may hold at most `max_elements`.
template <class T>
Result<MmapOrVec<T>, IoError> open_sized(const std::filesystem::path& root, const char* name,
                                         std::uint64_t max_elements,
                                         const std::filesystem::path& cache_dir) {
  const auto base = root / name;
  const auto plain = with_suffix(base, ".bin");
  const auto compressed = with_suffix(base, ".bin.zst");
  std::uint64_t count = 0;
  std::filesystem::path path = plain;
  if (path_exists(plain)) {
    struct stat st {};
    if (::stat(plain.c_str(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
    // The division rounds down: 24 bytes of 8-byte elements give 3.
    count = static_cast<std::uint64_t>(st.st_size) / sizeof(T);
  } else if (path_exists(compressed)) {
    // The cap is converted from elements to bytes. Clamping the element count first keeps the
    // product from wrapping: 5 elements of 8 bytes give 40, while a huge count gives the largest
    // multiple of 8 that fits in 64 bits.
    const std::uint64_t max_bytes =
        std::min<std::uint64_t>(max_elements, UINT64_MAX / sizeof(T)) * sizeof(T);
    auto copy = column_files_detail::decompress_to_cache(compressed, cache_dir, max_bytes, true);
    if (!copy) {
      return std::unexpected(copy.error().wrap("opening adjacency array", compressed.string()));
    }
    if (copy->path.empty()) return MmapOrVec<T>();
    path = copy->path;
    count = copy->bytes / sizeof(T);
  } else {
    return MmapOrVec<T>();
  }
  // A file too short for one element reads as an empty array and is never opened.
  if (count == 0) return MmapOrVec<T>();
  auto opened = MmapOrVec<T>::open(path.string(), count);
  if (!opened)
    return std::unexpected(opened.error().wrap("opening adjacency array", path.string()));
  return opened;
}

}  // namespace

Result<DiskArrays, IoError> load_disk_csr(const std::filesystem::path& dir, const DiskCsrCounts& c,
                                          const std::filesystem::path& cache_dir) {
  std::filesystem::path root = dir;
  // Every version other than 0 takes this branch and reads seg_000 alone. A regular file of that
  // name is refused just like a missing one.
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
  TARNEL_TRY(a.node_slots, open_counted<NodeSlot>(root, "node_slots", c.node_slots_len, cache_dir));
  TARNEL_TRY(a.out_offsets,
             open_counted<std::uint64_t>(root, "out_offsets", c.out_offsets_len, cache_dir));
  TARNEL_TRY(a.out_edges, open_counted<CsrEntry>(root, "out_edges", c.out_edges_len, cache_dir));
  TARNEL_TRY(a.in_offsets,
             open_counted<std::uint64_t>(root, "in_offsets", c.in_offsets_len, cache_dir));
  TARNEL_TRY(a.in_edges, open_counted<CsrEntry>(root, "in_edges", c.in_edges_len, cache_dir));
  TARNEL_TRY(a.edge_endpoints,
             open_counted<EdgeEndpoint>(root, "edge_endpoints", c.edge_endpoints_len, cache_dir));
  // Each stored edge contributes at most one source per type and one pair per type and target.
  const std::uint64_t max_types = c.edge_endpoints_len + 1;
  // With 10 out edges, 10 in edges and 12 endpoints, the caps are 13 types, 22 sources and 44 pair
  // elements; the pairs are doubled because each takes two u32 elements. The caps bind compressed
  // files only, as a plain file's size is taken as it is.
  const std::uint64_t max_sources = c.out_edges_len + c.edge_endpoints_len;
  const std::uint64_t max_pairs = 2 * (c.in_edges_len + c.edge_endpoints_len);
  TARNEL_TRY(a.conn_type_index_types,
             open_sized<std::uint64_t>(root, "conn_type_index_types", max_types, cache_dir));
  TARNEL_TRY(a.conn_type_index_offsets,
             open_sized<std::uint64_t>(root, "conn_type_index_offsets", max_types + 1, cache_dir));
  TARNEL_TRY(a.conn_type_index_sources,
             open_sized<std::uint32_t>(root, "conn_type_index_sources", max_sources, cache_dir));
  TARNEL_TRY(a.peer_count_types,
             open_sized<std::uint64_t>(root, "peer_count_types", max_types, cache_dir));
  TARNEL_TRY(a.peer_count_offsets,
             open_sized<std::uint64_t>(root, "peer_count_offsets", max_types + 1, cache_dir));
  TARNEL_TRY(a.peer_count_entries,
             open_sized<std::uint32_t>(root, "peer_count_entries", max_pairs, cache_dir));
  // Runs last because it compares the arrays with one another, so all of them must be open.
  TARNEL_TRY_VOID(check_disk_arrays(a, c.next_edge_idx));
  return a;
}

}  // namespace tarnel::engine
