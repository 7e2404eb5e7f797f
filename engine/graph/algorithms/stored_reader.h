#pragma once
// Reads a disk graph's stored array in ascending stretches through a buffer.
//
// A first pass over an array mapped anew stops at a fault on every page it reads first; on a
// virtual machine that shadows the guest's page tables such a fault costs several times what
// reading the page's bytes does, and it is paid again for every new mapping, so the faults, not
// the reading, make most of the pass's time. A file-backed array is therefore read from its file
// into the buffer, a stretch at a time (the bytes come from the page cache, the buffer's pages are
// in place after its first stretch), and the caller reads the buffer.
//
// A range longer than the buffer, an array held in memory or one whose file does not hold what it
// shows, and a read that fails are read through the mapping: the same elements either way. Reads
// that go back or jump about are served too; once the stretches read add up to four times the
// array, the rest is read through the mapping, so no order of requests reads much more than a few
// passes would.
//
// Not thread safe: one reader per thread.

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine::algorithms {

// The elements per stretch of a reader's buffer (of 8-byte elements, 128 KiB: the least an array
// of the large-array allocator takes from a huge page already in place).
inline constexpr std::size_t kStoredReaderElements = 16384;

template <class T>
class StoredReader {
 public:
  // Reads `array` through `buffer` (empty: through the mapping only).
  StoredReader(const MmapOrVec<T>& array, std::span<T> buffer)
      : array_(&array),
        mapped_(array.as_slice()),
        buffer_(buffer),
        reads_(!buffer.empty() && array.is_file_backed()),
        budget_(4 * static_cast<std::uint64_t>(mapped_.size()) + buffer.size()) {}

  // Elements [begin, end) of the array. Requires begin <= end <= size.
  [[nodiscard]] std::span<const T> range(std::uint64_t begin, std::uint64_t end) {
    return {data_of(begin, end), static_cast<std::size_t>(end - begin)};
  }

  // The first of elements [begin, end), the others after it. Requires begin <= end <= size.
  [[nodiscard]] const T* data_of(std::uint64_t begin, std::uint64_t end) {
    if (begin >= first_ && end <= first_ + held_) return buffer_.data() + (begin - first_);
    if (!reads_ || end - begin > buffer_.size()) return mapped_.data() + begin;
    return read_stretch(begin, end);
  }

  // Calls visit(stretch) for consecutive stretches that together hold elements [begin, end), in
  // order. Requires begin <= end <= size.
  template <class Visit>
  void each(std::uint64_t begin, std::uint64_t end, Visit&& visit) {
    if (!reads_ || buffer_.empty()) {
      if (begin < end) visit(mapped_.subspan(begin, end - begin));
      return;
    }
    while (begin < end) {
      const std::uint64_t next = std::min<std::uint64_t>(end, begin + buffer_.size());
      visit(range(begin, next));
      begin = next;
    }
  }

  [[nodiscard]] std::uint64_t size() const { return mapped_.size(); }

  // Reads no stretch past element `limit` unless a request does: for a caller that needs no more
  // than a part of the array.
  void limit_to(std::uint64_t limit) { limit_ = limit; }

 private:
  // Reads a stretch holding [begin, end) into the buffer; the mapping once reading stops.
  [[gnu::noinline]] const T* read_stretch(std::uint64_t begin, std::uint64_t end) {
    // A request below the stretch held (a pass going back) gets a stretch that ends with it.
    std::uint64_t from = begin;
    if (begin < first_) from = end > buffer_.size() ? end - buffer_.size() : 0;
    const std::uint64_t stop = std::max(std::min<std::uint64_t>(limit_, mapped_.size()), end);
    const std::uint64_t count = std::min<std::uint64_t>(buffer_.size(), stop - from);
    if (count > budget_ || !array_->read_file(from, buffer_.first(count))) {
      reads_ = false;
      held_ = 0;
      return mapped_.data() + begin;
    }
    budget_ -= count;
    first_ = from;
    held_ = count;
    return buffer_.data() + (begin - first_);
  }

  const MmapOrVec<T>* array_;
  std::span<const T> mapped_;
  std::span<T> buffer_;
  bool reads_;
  std::uint64_t budget_;  // the elements the reader may still read from the file
  std::uint64_t limit_ = UINT64_MAX;
  std::uint64_t first_ = 0;  // the buffer holds elements [first_, first_ + held_)
  std::uint64_t held_ = 0;
};

}  // namespace tarnel::engine::algorithms
