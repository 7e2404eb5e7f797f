#include "engine/graph/io/export/document_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tarnel::engine {

namespace {

// Below this a reservation comes from the small-object heap, shared with other allocations:
// it is left to the allocator.
constexpr std::size_t kLargeReservation = std::size_t{4} << 20;

std::uintptr_t page_size() {
  static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// The whole pages inside [begin, end), as a start and a length; zero length when there are none.
std::pair<char*, std::size_t> whole_pages(const char* begin, const char* end) {
  const std::uintptr_t page = page_size();
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last <= first) return {nullptr, 0};
  return {reinterpret_cast<char*>(first), last - first};
}

// One item in 256, at least 1,024: enough for a steady rate, and early enough that the previous
// pass's margin still holds what the sample writes, so the buffer is not doubled before it.
std::size_t sample_size(std::size_t items) { return std::max<std::size_t>(items / 256, 1024); }

}  // namespace

DocumentBuffer::DocumentBuffer(std::string& out, std::size_t initial) : out_(out) {
  reserve(initial);
}

void DocumentBuffer::begin_pass(std::size_t items) {
  items_ = items;
  pass_start_ = out_.size();
  sample_ = sample_size(items);
}

void DocumentBuffer::reserve_rest(std::size_t done) {
  const std::size_t per_item = (out_.size() - pass_start_) / done + 1;
  const std::size_t rest = (items_ - done) * per_item;
  reserve(out_.size() + rest + rest / 4 + (std::size_t{1} << 16));
}

void DocumentBuffer::reserve(std::size_t capacity) {
  if (capacity <= out_.capacity()) return;
  out_.reserve(capacity);
  if (out_.capacity() < kLargeReservation) return;
#ifdef MADV_HUGEPAGE
  const char* begin = out_.data();
  auto [start, length] = whole_pages(begin + out_.size(), begin + out_.capacity());
  if (length > 0) (void)::madvise(start, length, MADV_HUGEPAGE);
#endif
  map_ahead();
}

void DocumentBuffer::map_ahead() {
  const char* begin = out_.data();
  if (begin != mapped_base_) {
    // A new buffer: what the text already fills is mapped by the copy into it.
    mapped_base_ = begin;
    mapped_end_ = out_.size();
  }
  if (out_.capacity() < kLargeReservation) {
    mapped_end_ = out_.capacity();  // nothing to do until the buffer is large
    return;
  }
  const std::size_t end = std::min(out_.capacity(), std::max(mapped_end_, out_.size()) + kAhead);
  if (end <= mapped_end_) return;
#ifdef MADV_POPULATE_WRITE
  auto [start, length] = whole_pages(begin + mapped_end_, begin + end);
  if (length > 0) (void)::madvise(start, length, MADV_POPULATE_WRITE);
#endif
  mapped_end_ = end;
}

}  // namespace tarnel::engine
