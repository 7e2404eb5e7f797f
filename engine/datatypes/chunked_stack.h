#pragma once
// A stack that keeps its first frames inline and then grows in fixed heap chunks instead of
// reallocating: shallow walks allocate nothing, and deep walks (a frame per level, a million
// levels) never copy or fault in fresh pages at a doubling. Chunks are kept until the stack is
// destroyed, so a stack that shrinks and grows again reuses them.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace tarnel::engine {

template <class T, std::size_t kInline = 16, std::size_t kChunk = 2048>
class ChunkedStack {
 public:
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  void push_back(const T& item) {
    if (size_ < kInline) {
      inline_[size_++] = item;
      return;
    }
    std::size_t i = size_ - kInline;
    if (i / kChunk == chunks_.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
    }
    chunks_[i / kChunk][i % kChunk] = item;
    ++size_;
  }
  // Requires: !empty().
  void pop_back() noexcept { --size_; }
  [[nodiscard]] T& back() noexcept {
    std::size_t i = size_ - 1;
    if (i < kInline) return inline_[i];
    i -= kInline;
    return chunks_[i / kChunk][i % kChunk];
  }

 private:
  std::array<T, kInline> inline_;
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tarnel::engine
