#include "engine/base/heap_retention.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace tarnel::engine {
namespace {

std::atomic<bool> g_retaining{false};
// Past the allocator's consolidation size and far under its own-mapping bound.
constexpr std::size_t kHeapTrimBlockBytes = std::size_t{256} << 10;
// The process's private resident bytes after the last give-back, lowered when it falls.
std::atomic<std::uint64_t> g_resident_floor{0};
// The private resident bytes after the first answered query since the last give-back; 0 until
// then.
std::atomic<std::uint64_t> g_resident_kept{0};

#if defined(__GLIBC__)
// Resident bytes that are not file pages (heaps, stacks, anonymous mappings); 0 when unknown.
std::uint64_t private_resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  unsigned long long shared = 0;
  const int read = std::fscanf(statm, "%llu %llu %llu", &size, &resident, &shared);
  std::fclose(statm);
  if (read != 3 || shared > resident) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? (resident - shared) * static_cast<std::uint64_t>(page) : 0;
}

// Set when the program loads, before any thread takes a heap: a bound set later leaves every heap
// made so far in use.
[[maybe_unused]] const bool g_heaps_bounded = [] {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) (void)::mallopt(M_ARENA_MAX, kHeapArenas);
  return true;
}();

void give_back() {
  (void)::malloc_trim(0);
  g_resident_floor.store(private_resident_bytes(), std::memory_order_relaxed);
  g_resident_kept.store(0, std::memory_order_relaxed);
}
#endif

}  // namespace

void retain_freed_heap() {
#if defined(__GLIBC__)
  // Both bounds are set: setting either one turns off the allocator's adaptation of the other,
  // whose starting value (128 KiB) would map every array afresh.
  static const bool applied = [] {
    (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTopBytes));
    g_resident_floor.store(private_resident_bytes(), std::memory_order_relaxed);
    g_retaining.store(true, std::memory_order_release);
    return true;
  }();
  (void)applied;
#endif
}

void trim_own_heap_top() {
#if defined(__GLIBC__)
  if (!g_retaining.load(std::memory_order_acquire)) return;
  // Freeing a block of at least the allocator's consolidation size (64 KiB) makes it trim the top
  // of the heap the block came from, which is the calling thread's; this one is taken from that top
  // when no free block inside the heap fits.
  void* volatile block = std::malloc(kHeapTrimBlockBytes);
  std::free(block);
#endif
}

void release_freed_heap_after_query(bool finished) {
#if defined(__GLIBC__)
  if (!g_retaining.load(std::memory_order_acquire)) return;
  trim_own_heap_top();
  if (!finished) {
    give_back();
    return;
  }
  const std::uint64_t resident = private_resident_bytes();
  if (resident == 0) return;
  std::uint64_t floor = g_resident_floor.load(std::memory_order_relaxed);
  while (resident < floor &&
         !g_resident_floor.compare_exchange_weak(floor, resident, std::memory_order_relaxed)) {
  }
  if (resident > floor + kRetainedHeapBytes) {
    give_back();
    return;
  }
  // What the first query after a give-back kept is what a repeated query reuses; growth past it
  // is freed memory that later queries did not find (on another thread's heap) and that no query
  // is bound to ask for again.
  std::uint64_t kept = 0;
  if (g_resident_kept.compare_exchange_strong(kept, resident, std::memory_order_relaxed)) return;
  if (resident > kept + kUnusedHeapGrowthBytes) give_back();
#else
  (void)finished;
#endif
}

}  // namespace tarnel::engine
