/*
 * Owns one block from the C allocator: `reserve` alone obtains or enlarges it, `append` copies
 * into room already reserved, and a move hands it over and leaves the source empty.
 */
#include "engine/base/codec/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarnel::engine::codec {

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  // Without this test a self-move would free the block and lose its contents.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // realloc lets large buffers grow by remapping pages instead of copying them.
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
  // A failed realloc leaves the old block allocated, so the unchanged members still describe it.
  if (grown == nullptr) return false;
  data_ = grown;
  capacity_ = capacity;
  return true;
}

void ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace tarnel::engine::codec
