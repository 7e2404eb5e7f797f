#include "engine/graph/algorithms/large_vector.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/graph/algorithms/huge_page_choice.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// The pieces of a shared huge page start on small-page boundaries.
constexpr std::size_t kSharedPieceAlign = std::size_t{4} << 10;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

struct KeptBlock {
  void* block = nullptr;
  std::size_t length = 0;
};

// A huge page cut into the pieces of arrays below `kLargeVectorSharedBytes`, from its start up.
struct SharedPage {
  char* base = nullptr;
  std::size_t used = 0;  // bytes handed out from the start
  std::size_t live = 0;  // pieces not freed yet
};

// The blocks freed last, for the next arrays of the same length, and the shared pages.
struct KeptBlocks {
  std::mutex mutex;
  std::vector<KeptBlock> blocks;  // in the order they were freed
  std::size_t bytes = 0;
  std::vector<SharedPage> shared;  // pages with pieces in use, and the one being cut
  char* cutting = nullptr;         // the base of the page new pieces come from, or null
};

KeptBlocks& kept_blocks() {
  // Never destroyed: arrays may be freed while the process exits.
  static auto* kept = new KeptBlocks();
  return *kept;
}

// Requires the lock. The kept block of `length` freed last, or null.
void* take_kept_locked(KeptBlocks& kept, std::size_t length) {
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

// Requires the lock. Keeps the block, moving the oldest kept blocks past the limits to `dropped`
// (to be unmapped once the lock is let go); false when it is not kept.
bool keep_locked(KeptBlocks& kept, void* block, std::size_t length,
                 std::vector<KeptBlock>& dropped) {
  if (length > kLargeVectorKeptBytes) return false;
  kept.blocks.push_back({block, length});
  kept.bytes += length;
  while (kept.blocks.size() > kLargeVectorKeptBlocks || kept.bytes > kLargeVectorKeptBytes) {
    dropped.push_back(kept.blocks.front());
    kept.bytes -= kept.blocks.front().length;
    kept.blocks.erase(kept.blocks.begin());
  }
  return true;
}

void unmap_dropped(const std::vector<KeptBlock>& dropped) {
  for (const KeptBlock& old : dropped) munmap(old.block, old.length);
}

HugePageChoice& huge_page_choice() {
  static HugePageChoice choice;
  return choice;
}

std::int64_t steady_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A new mapping of `length` (whole huge pages) on a huge-page boundary, on huge pages or small
// ones as `huge_page_choice` says.
void* map_new_block(std::size_t length) {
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
  HugePageChoice& choice = huge_page_choice();
  const std::int64_t began = steady_nanoseconds();
  const bool huge = choice.huge_pages(began);
  (void)madvise(block, length, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  (void)madvise(block, length, MADV_POPULATE_WRITE);
#endif
  if (huge) {
    const std::int64_t done = steady_nanoseconds();
    choice.faulted_in(length, static_cast<std::uint64_t>(done - began), done);
  }
  return block;
}

SharedPage* shared_page_of(KeptBlocks& kept, const void* piece) {
  const auto base = reinterpret_cast<std::uintptr_t>(piece) & ~(kHugePageBytes - 1);
  for (SharedPage& page : kept.shared) {
    if (reinterpret_cast<std::uintptr_t>(page.base) == base) return &page;
  }
  return nullptr;
}

// A piece of `bytes` of the huge page being cut, or of a new one when it has no room left: the
// arrays of one call then share the pages that would each be cleared whole for one of them.
void* map_shared_piece(std::size_t bytes) {
  const std::size_t piece = (bytes + kSharedPieceAlign - 1) / kSharedPieceAlign * kSharedPieceAlign;
  KeptBlocks& kept = kept_blocks();
  std::vector<KeptBlock> dropped;
  void* out = nullptr;
  {
    std::lock_guard lock(kept.mutex);
    SharedPage* page = kept.cutting ? shared_page_of(kept, kept.cutting) : nullptr;
    if (page == nullptr || page->used + piece > kHugePageBytes) {
      // The page being cut is full: it goes once its last piece is freed (at once when none
      // is left).
      if (page != nullptr && page->live == 0) {
        char* base = page->base;
        std::erase_if(kept.shared, [&](const SharedPage& p) { return p.base == base; });
        if (!keep_locked(kept, base, kHugePageBytes, dropped)) {
          dropped.push_back({base, kHugePageBytes});
        }
      }
      void* block = take_kept_locked(kept, kHugePageBytes);
      if (block == nullptr) block = map_new_block(kHugePageBytes);
      kept.shared.push_back({static_cast<char*>(block), 0, 0});
      kept.cutting = static_cast<char*>(block);
      page = &kept.shared.back();
    }
    out = page->base + page->used;
    page->used += piece;
    ++page->live;
  }
  unmap_dropped(dropped);
  return out;
}

void unmap_shared_piece(void* piece) noexcept {
  KeptBlocks& kept = kept_blocks();
  std::vector<KeptBlock> dropped;
  try {
    std::lock_guard lock(kept.mutex);
    SharedPage* page = shared_page_of(kept, piece);
    if (page == nullptr || --page->live != 0) return;
    if (page->base == kept.cutting) {
      // The page being cut is cut again from its start.
      page->used = 0;
      return;
    }
    char* base = page->base;
    std::erase_if(kept.shared, [&](const SharedPage& p) { return p.base == base; });
    if (!keep_locked(kept, base, kHugePageBytes, dropped))
      dropped.push_back({base, kHugePageBytes});
  } catch (...) {
    // No room to note the page: it stays mapped.
  }
  unmap_dropped(dropped);
}

}  // namespace

void* large_vector_map(std::size_t bytes) {
  if (bytes < kLargeVectorSharedBytes) return map_shared_piece(bytes);
  const std::size_t length = whole_huge_pages(bytes);
  {
    KeptBlocks& kept = kept_blocks();
    std::lock_guard lock(kept.mutex);
    if (void* block = take_kept_locked(kept, length)) return block;
  }
  return map_new_block(length);
}

void large_vector_unmap(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeVectorSharedBytes) {
    unmap_shared_piece(block);
    return;
  }
  const std::size_t length = whole_huge_pages(bytes);
  KeptBlocks& kept = kept_blocks();
  std::vector<KeptBlock> dropped;
  bool kept_it = false;
  try {
    std::lock_guard lock(kept.mutex);
    kept_it = keep_locked(kept, block, length, dropped);
  } catch (...) {
    // No room to note the block: it goes back to the system.
  }
  unmap_dropped(dropped);
  if (!kept_it) munmap(block, length);
}

}  // namespace tarnel::engine::algorithms
