#include "engine/graph/algorithms/large_vector.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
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

// Bytes [begin, end) of a shared page.
struct PageRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A huge page cut into the pieces of arrays below `kLargeVectorSharedBytes`. A freed piece's bytes
// go to the next pieces that fit in them: they are in place already, where a new page would be
// faulted in.
struct SharedPage {
  char* base = nullptr;
  std::vector<PageRange> free;  // ascending, none touching another
  std::size_t live = 0;         // pieces not freed yet
};

// The blocks freed last, for the next arrays of the same length, and the shared pages.
struct KeptBlocks {
  std::mutex mutex;
  std::vector<KeptBlock> blocks;  // in the order they were freed
  std::size_t bytes = 0;
  std::vector<SharedPage> shared;  // pages with pieces in use, or the last one, in their order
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

std::size_t shared_piece_length(std::size_t bytes) {
  return (bytes + kSharedPieceAlign - 1) / kSharedPieceAlign * kSharedPieceAlign;
}

// A piece of `bytes`: the first free bytes that hold it, of the pages in their order, else the
// start of a new page. The arrays of one call then share the pages that would each be cleared
// whole for one of them, and take the room the call's arrays freed before them.
void* map_shared_piece(std::size_t bytes) {
  const std::size_t piece = shared_piece_length(bytes);
  KeptBlocks& kept = kept_blocks();
  std::lock_guard lock(kept.mutex);
  for (SharedPage& page : kept.shared) {
    for (auto range = page.free.begin(); range != page.free.end(); ++range) {
      if (range->end - range->begin < piece) continue;
      char* const out = page.base + range->begin;
      range->begin += piece;
      if (range->begin == range->end) page.free.erase(range);
      ++page.live;
      return out;
    }
  }
  void* block = take_kept_locked(kept, kHugePageBytes);
  if (block == nullptr) block = map_new_block(kHugePageBytes);
  SharedPage page{static_cast<char*>(block), {}, 1};
  page.free.push_back({piece, kHugePageBytes});
  kept.shared.push_back(std::move(page));
  return block;
}

// Gives the piece's bytes back to its page; a page left without pieces goes with them, unless it
// is the only one.
void unmap_shared_piece(void* piece, std::size_t bytes) noexcept {
  KeptBlocks& kept = kept_blocks();
  std::vector<KeptBlock> dropped;
  try {
    std::lock_guard lock(kept.mutex);
    SharedPage* page = shared_page_of(kept, piece);
    if (page == nullptr) return;
    const auto begin = static_cast<std::size_t>(static_cast<char*>(piece) - page->base);
    const std::size_t end = begin + shared_piece_length(bytes);
    std::vector<PageRange>& free = page->free;
    auto next = std::ranges::lower_bound(free, begin, {}, &PageRange::begin);
    if (next != free.end() && next->begin == end) {
      next->begin = begin;
    } else {
      next = free.insert(next, PageRange{begin, end});
    }
    if (next != free.begin() && std::prev(next)->end == begin) {
      std::prev(next)->end = next->end;
      free.erase(next);
    }
    if (--page->live != 0 || kept.shared.size() == 1) return;
    char* base = page->base;
    std::erase_if(kept.shared, [&](const SharedPage& p) { return p.base == base; });
    if (!keep_locked(kept, base, kHugePageBytes, dropped))
      dropped.push_back({base, kHugePageBytes});
  } catch (...) {
    // No room to note the bytes: they, and their page, stay mapped.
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
    unmap_shared_piece(block, bytes);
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
