#pragma once
// A stack that grows in fixed chunks instead of reallocating: deep walks push a frame per level,
// and a million levels would otherwise copy and fault in fresh pages at every doubling. Chunks
// are kept until the stack is destroyed, so a stack that shrinks and grows again reuses them.

#include <cstddef>
#include <memory>
#include <vector>

namespace tarnel::engine {

template <class T, std::size_t kChunk = 2048>
class ChunkedStack {
 public:
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  void push_back(const T& item) {
    std::size_t chunk = size_ / kChunk;
    if (chunk == chunks_.size()) chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
    chunks_[chunk][size_ % kChunk] = item;
    ++size_;
  }
  // Requires: !empty().
  void pop_back() noexcept { --size_; }
  [[nodiscard]] T& back() noexcept {
    std::size_t i = size_ - 1;
    return chunks_[i / kChunk][i % kChunk];
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tarnel::engine
