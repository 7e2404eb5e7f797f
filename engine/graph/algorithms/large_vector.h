#pragma once
// Vectors for the algorithms' large working arrays (adjacency lists, per-node ranks and states),
// whose memory is asked of the system in 2 MiB-aligned mappings marked for transparent huge pages.
//
// A call on a newly opened graph writes several megabytes the process has never touched; with
// 4 KiB pages every page costs a fault, and the faults, not the arithmetic, then make most of the
// call's time. A huge page is one fault for 512 small ones. Arrays below `kLargeVectorBytes` come
// from the ordinary heap; one of `kLargeVectorSharedBytes` or more is mapped whole, rounded up to
// whole huge pages; one in between is a piece of a huge page that the next such arrays share
// until it is full (a huge page is cleared whole when it is first written: an array of a quarter
// of a megabyte on a page of its own would have eight times its size cleared); a freed piece's
// room goes to the next pieces that fit in it, and a page is freed with its last piece unless it
// is the only one. Where the system gives no huge pages the mapping takes small pages,
// as any other memory does, and so do new blocks for a while after a new huge page came in slower
// than its small pages would have (huge_page_choice.h). A freed block is kept (up to
// `kLargeVectorKeptBlocks` blocks and `kLargeVectorKeptBytes` bytes, the oldest given back to the
// system first) and handed to the next array of the same rounded length, whose pages are then in
// place already: the next call's arrays cost no faults. A block handed out again holds what its
// last array left in it; the vector sets what it uses.
//
// Thread safety: the allocator has no state, the kept blocks are under a lock and the page choice
// is atomic; any thread may allocate and free.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tarnel::engine::algorithms {

// Arrays of at least this many bytes are mapped: on their own from `kLargeVectorSharedBytes` up,
// below it as pieces of a huge page shared with other such arrays.
inline constexpr std::size_t kLargeVectorBytes = std::size_t{128} << 10;
inline constexpr std::size_t kLargeVectorSharedBytes = std::size_t{1} << 20;
// The freed blocks kept for reuse, at most.
inline constexpr std::size_t kLargeVectorKeptBlocks = 16;
inline constexpr std::size_t kLargeVectorKeptBytes = std::size_t{64} << 20;

// `bytes` (at least `kLargeVectorBytes`) of memory on huge-page-aligned pages, a kept block or a
// new mapping; throws std::bad_alloc when the system has no room.
[[nodiscard]] void* large_vector_map(std::size_t bytes);
// Returns a block of `large_vector_map(bytes)`: kept for reuse, or given back to the system.
void large_vector_unmap(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeVectorAllocator {
  using value_type = T;

  LargeVectorAllocator() = default;
  template <class U>
  LargeVectorAllocator(const LargeVectorAllocator<U>&) {}  // NOLINT: converts like std::allocator

  [[nodiscard]] T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeVectorBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(large_vector_map(bytes));
  }

  void deallocate(T* block, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeVectorBytes) {
      std::allocator<T>().deallocate(block, n);
    } else {
      large_vector_unmap(block, bytes);
    }
  }

  template <class U>
  friend bool operator==(const LargeVectorAllocator&, const LargeVectorAllocator<U>&) {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeVectorAllocator<T>>;

}  // namespace tarnel::engine::algorithms
