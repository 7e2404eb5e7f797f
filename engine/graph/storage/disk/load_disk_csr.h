#pragma once
// Opens the twelve adjacency arrays of a disk-graph directory.
//
// Layout 0 keeps "<array>.bin" (or "<array>.bin.zst") files at the directory's root; every other
// layout keeps them in the first segment directory, "seg_000". Compressed arrays are decompressed
// into `cache_dir`, a private scratch directory of this process (created when first needed; the
// caller registers it among the graph's working directories), never into the graph's directory.
// The six arrays the count record sizes are opened with their declared counts (a file holding
// fewer elements is refused); the connection-type and peer-count arrays are sized by their files,
// and a compressed one may not decompress to more than its layout allows (one entry per stored
// edge and direction). An absent array reads as empty, unless its declared count is above 0.
// After opening, the arrays are checked to fit together (`check_disk_arrays`).

#include <cstdint>
#include <filesystem>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_arrays.h"

namespace tarnel::engine {

// The element counts the directory's count record declares.
struct DiskCsrCounts {
  std::uint64_t node_slots_len = 0;
  std::uint64_t out_offsets_len = 0;
  std::uint64_t out_edges_len = 0;
  std::uint64_t in_offsets_len = 0;
  std::uint64_t in_edges_len = 0;
  std::uint64_t edge_endpoints_len = 0;
  std::uint32_t next_edge_idx = 0;
  std::uint8_t csr_layout_version = 0;
};

[[nodiscard]] Result<DiskArrays, IoError> load_disk_csr(const std::filesystem::path& dir,
                                                        const DiskCsrCounts& counts,
                                                        const std::filesystem::path& cache_dir);

}  // namespace tarnel::engine
