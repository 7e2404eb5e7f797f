#include "engine/graph/algorithms/large_vector.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

struct KeptBlock {
  void* block = nullptr;
  std::size_t length = 0;
};

// The blocks freed last, for the next arrays of the same length.
struct KeptBlocks {
  std::mutex mutex;
  std::vector<KeptBlock> blocks;  // in the order they were freed
  std::size_t bytes = 0;
};

KeptBlocks& kept_blocks() {
  // Never destroyed: arrays may be freed while the process exits.
  static auto* kept = new KeptBlocks();
  return *kept;
}

void* take_kept_block(std::size_t length) {
  KeptBlocks& kept = kept_blocks();
  std::lock_guard lock(kept.mutex);
  // The block freed last: its pages are the likeliest to be in the caches still.
  for (auto at = kept.blocks.end(); at != kept.blocks.begin();) {
    --at;
    if (at->length != length) continue;
    void* block = at->block;
    kept.bytes -= length;
    kept.blocks.erase(at);
    return block;
  }
  return nullptr;
}

// Keeps the block, dropping the oldest kept blocks past the limits; false when it is not kept.
bool keep_block(void* block, std::size_t length) {
  if (length > kLargeVectorKeptBytes) return false;
  std::vector<KeptBlock> dropped;
  {
    KeptBlocks& kept = kept_blocks();
    std::lock_guard lock(kept.mutex);
    kept.blocks.push_back({block, length});
    kept.bytes += length;
    while (kept.blocks.size() > kLargeVectorKeptBlocks || kept.bytes > kLargeVectorKeptBytes) {
      dropped.push_back(kept.blocks.front());
      kept.bytes -= kept.blocks.front().length;
      kept.blocks.erase(kept.blocks.begin());
    }
  }
  for (const KeptBlock& old : dropped) munmap(old.block, old.length);
  return true;
}

}  // namespace

void* large_vector_map(std::size_t bytes) {
  const std::size_t length = whole_huge_pages(bytes);
  if (void* kept = take_kept_block(length)) return kept;
  // One huge page more than needed, so that an aligned start lies inside; the rest is unmapped.
  void* mapped = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  const std::size_t after = start + length + kHugePageBytes - (aligned + length);
  if (after != 0) munmap(reinterpret_cast<void*>(aligned + length), after);
  void* block = reinterpret_cast<void*>(aligned);
  // Hints only: without huge pages the block takes small ones, and without the populate advice
  // its pages come one fault at a time as they are first written.
  (void)madvise(block, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  (void)madvise(block, length, MADV_POPULATE_WRITE);
#endif
  return block;
}

void large_vector_unmap(void* block, std::size_t bytes) noexcept {
  const std::size_t length = whole_huge_pages(bytes);
  try {
    if (keep_block(block, length)) return;
  } catch (...) {
    // No room to note the block: it goes back to the system.
  }
  munmap(block, length);
}

}  // namespace tarnel::engine::algorithms
