/*
 * Asks the kernel to populate the page tables for a disk graph's mapped edge endpoints, and does
 * nothing where the platform lacks that request.
 */
#include "engine/graph/algorithms/stored_edges_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::algorithms {

void map_stored_edges_ahead(const DirGraph& graph) {
#ifdef MADV_POPULATE_READ
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr) return;
  const auto& endpoints = disk->arrays.edge_endpoints;
  if (!endpoints.is_file_backed() || !endpoints.is_mapped() || endpoints.empty()) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto page_size = static_cast<std::uintptr_t>(page > 0 ? page : 4096);
  const auto bytes = endpoints.as_slice();
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  // `madvise` takes only a page-aligned address, so the start is rounded down and the length grows
  // by the same amount: with 4096-byte pages, start 8200 becomes 8192 and 8 bytes are added.
  const std::uintptr_t aligned = start & ~(page_size - 1);
  const std::size_t length = bytes.size_bytes() + (start - aligned);
  (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_POPULATE_READ);
#else
  (void)graph;
#endif
}

}  // namespace tarnel::engine::algorithms
