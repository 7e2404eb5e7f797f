#pragma once
// An owned, growable byte buffer whose reserved capacity is explicit: decompressors report it as
// the payload's allocation, and it never grows past what its owner asks for.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnel::engine::codec {

// Move-only. Grows only through `reserve`; bytes past `size()` are uninitialised.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  [[nodiscard]] std::uint8_t* data() { return data_; }
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  [[nodiscard]] std::string_view view() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

  // Makes the capacity exactly `capacity` when that is larger; false when memory is refused.
  [[nodiscard]] bool reserve(std::size_t capacity);
  // Marks `n` more bytes past `size()` as written. Requires: size() + n <= capacity().
  void commit(std::size_t n) { size_ += n; }
  // Appends `bytes`. Requires: size() + bytes.size() <= capacity().
  void append(std::span<const std::uint8_t> bytes);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tarnel::engine::codec
