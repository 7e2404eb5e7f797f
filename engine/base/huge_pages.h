#pragma once
// Page advice for large arrays: backing a fresh one with huge pages, and taking back the pages of
// a buffer that has been read for the last time.
//
// Fresh anonymous memory is mapped one page fault per 4 KiB page on first touch, which for arrays
// of hundreds of megabytes costs more than writing them. Advising huge pages on the whole pages
// of such an array lets the kernel map it 2 MiB at a time. It is a hint: where the system refuses
// it (or has no huge pages), the array is the same, only slower to fill.

#include <cstddef>

namespace tarnel::engine {

// Below this an array is left to the allocator: it shares pages with other allocations.
inline constexpr std::size_t kHugePageAdviceMinBytes = std::size_t{4} << 20;

// Advises huge pages for the whole pages inside [begin, begin + bytes) when that is at least
// `kHugePageAdviceMinBytes`; does nothing otherwise.
void advise_huge_pages(const void* begin, std::size_t bytes);

// The same for the capacity of a vector-like container, from its first element.
template <class Vector>
void advise_huge_pages_for(const Vector& v) {
  advise_huge_pages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

// Gives the whole pages inside [begin, begin + bytes) back to the system when that is at least
// `kHugePageAdviceMinBytes`; does nothing otherwise. Their content is lost: a page touched again
// reads as zeros. For a large buffer read once from front to back, whose read part the reader
// never looks at again, so that the memory it holds shrinks while what is built from it grows.
void release_read_pages(const void* begin, std::size_t bytes);

}  // namespace tarnel::engine
