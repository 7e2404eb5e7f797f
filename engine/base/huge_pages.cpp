#include "engine/base/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tarnel::engine {

namespace {

// Advises `advice` on the whole pages inside [begin, begin + bytes): a page that holds bytes
// outside the range (the allocator's own, or another allocation's) is left alone.
void advise_whole_pages(const void* begin, std::size_t bytes, int advice) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + bytes) & ~(page - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void advise_huge_pages(const void* begin, std::size_t bytes) {
  if (begin == nullptr || bytes < kHugePageAdviceMinBytes) return;
#ifdef MADV_HUGEPAGE
  advise_whole_pages(begin, bytes, MADV_HUGEPAGE);
#endif
}

void release_read_pages(const void* begin, std::size_t bytes) {
  if (begin == nullptr || bytes < kHugePageAdviceMinBytes) return;
  advise_whole_pages(begin, bytes, MADV_DONTNEED);
}

}  // namespace tarnel::engine
