#include "engine/base/heap_retention.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnel::engine {

void retain_freed_heap() {
#if defined(__GLIBC__)
  // Both bounds are set: setting either one turns off the allocator's adaptation of the other,
  // whose starting value (128 KiB) would map every array afresh.
  static const bool applied = [] {
    (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRetainedHeapBytes));
    return true;
  }();
  (void)applied;
#endif
}

}  // namespace tarnel::engine
