#pragma once
// How much freed memory the process allocator keeps for the next query instead of giving it back.
//
// A query over a whole graph allocates and frees arrays of a few megabytes each. With the
// allocator's own adaptive settings the freed top of the heap goes back to the system after most
// such queries (and arrays past its threshold are mapped afresh each time), so the next query
// takes every page again, one page fault per 4 KiB on first touch: on a virtual machine that costs
// more than the algorithm that writes the page. Keeping freed memory up to a bound makes a
// repeated query find its pages mapped.
//
// Thread safety: may be called from any thread; the settings are made once.

#include <cstddef>

namespace tarnel::engine {

// Freed memory at the top of a heap that the allocator keeps mapped.
inline constexpr std::size_t kRetainedHeapBytes = std::size_t{256} << 20;
// Allocations from this size on get mappings of their own, given back when freed.
inline constexpr std::size_t kOwnMappingBytes = std::size_t{32} << 20;

// Applies the two bounds to the process allocator, once; a no-op where the allocator has no
// such settings.
void retain_freed_heap();

}  // namespace tarnel::engine
