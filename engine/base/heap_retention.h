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
// The allocator applies its bound to each of its heaps, and a threaded process has one heap per
// thread that allocates (the query pool's workers, a server's request threads): kept per heap, the
// freed memory of a whole process grows with every heap a large query happens to use. After a
// query the process bound is applied instead: freed memory kept past it, or left by a query that
// did not finish (refused, timed out, cancelled: its user edits it, and nothing of its pages is
// asked for again), goes back to the system.
//
// Thread safety: may be called from any thread; the settings are made once.

#include <cstddef>

namespace tarnel::engine {

// The bound on the freed memory the whole process keeps mapped after a query (the free blocks
// inside its heaps, which only a give-back returns).
inline constexpr std::size_t kRetainedHeapBytes = std::size_t{256} << 20;
// Growth of the process's resident memory past what the first answered query after a give-back
// left, after which the freed heap goes back to the system: a repeated query reuses what it freed
// on its heap, so growth is memory freed where no later query found it.
inline constexpr std::size_t kUnusedHeapGrowthBytes = std::size_t{64} << 20;
// Freed memory at the top of one heap that the allocator keeps mapped. The allocator trims a
// heap's top only while freeing a large block of that heap, and a give-back of the whole process
// cannot reach the top of a thread's heap (only the initial heap's): it must be small enough that
// every heap together keeps little, and below the 64 MiB a thread's heap is made of, else a top is
// never trimmed at all. The largest queries of the package graph's query file took the same time
// with 8 MiB as with 256 MiB: what a repeated query reuses is the free blocks inside the heaps.
inline constexpr std::size_t kHeapTopBytes = std::size_t{8} << 20;
// Allocations from this size on get mappings of their own, given back when freed.
inline constexpr std::size_t kOwnMappingBytes = std::size_t{32} << 20;
// The heaps the allocator keeps for all threads together (its default grows with the processor
// count, eight per processor): each keeps its own freed memory, and a query that lands on another
// thread than its last run did finds its pages in a shared heap rather than a fresh one. Fewer
// heaps keep less, but the query workers then wait on each other's allocations (two heaps cost a
// grouped aggregation over eight workers about a quarter of its time; eight cost nothing
// measurable). A `MALLOC_ARENA_MAX` in the environment is left as it is. Set when the program
// loads.
inline constexpr int kHeapArenas = 8;

// Applies the retention and mapping bounds to the process allocator, once; a no-op where the
// allocator has no such settings.
void retain_freed_heap();

// Trims the top of the calling thread's heap to `kHeapTopBytes`: a thread that allocated a lot and
// freed it in small blocks (a walk's steps, a row's values) leaves its heap's top as large as it
// grew, since only the free of a large block trims it. Called by a query worker as it goes idle and
// by a query's own thread once the query has ended. A no-op before `retain_freed_heap`.
void trim_own_heap_top();

// Called once a query's own memory is freed. Gives the process's freed heap back to the system
// when the query did not finish, when the process's resident memory has grown by more than
// `kRetainedHeapBytes` since the last give-back (or since its lowest level after one), or by more
// than `kUnusedHeapGrowthBytes` since the first answered query after the last give-back; otherwise
// keeps it for the next query. Trims the calling thread's heap top either way. A no-op before
// `retain_freed_heap` and where the allocator has no such call.
void release_freed_heap_after_query(bool finished);

}  // namespace tarnel::engine
