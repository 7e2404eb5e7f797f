#pragma once
// The byte cursor of the compact binary encoding and its primitive reads.
//
// Every binary payload stored with a graph is written in one compact encoding: unsigned varints
// (7 bits a byte, least significant group first), zigzag for signed integers, little-endian
// fixed-width floats, length-prefixed UTF-8 strings, one-byte option tags and booleans, counted
// sequences and maps, enumerations as a `u32` variant index followed by the variant's payload, and
// records as their fields in order. There is no header, alignment or padding inside an item.
//
// `CompactReader` borrows an immutable byte slice and moves forward as items are read; a failed
// read leaves the position wherever it stopped and the caller abandons the payload. Decoders of
// records and values (engine values live in engine/datatypes) are built from the reads below.
//
// A declared count is never trusted for allocation: `sequence_reservation` and
// `map_reservation` bound what a decoder may reserve before the elements prove they exist.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarnel::engine::codec {

enum class CompactDecodeErrorKind {
  UnexpectedEnd,
  BadVarint,
  BadBool,
  BadUtf8,
  BadOption,
  Custom,
};

// A decoding failure; its text is a fixed sentence per kind, without position or context.
struct CompactDecodeError {
  CompactDecodeErrorKind kind = CompactDecodeErrorKind::Custom;

  [[nodiscard]] std::string_view message() const;
  friend bool operator==(const CompactDecodeError&, const CompactDecodeError&) = default;
};

template <class T>
using CompactResult = std::expected<T, CompactDecodeError>;

[[nodiscard]] inline std::unexpected<CompactDecodeError> compact_error(
    CompactDecodeErrorKind kind) {
  return std::unexpected(CompactDecodeError{kind});
}

// A forward-only cursor over a borrowed byte slice. Not thread-safe; the slice must outlive it.
class CompactReader {
 public:
  explicit CompactReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  explicit CompactReader(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
  // A reader over a temporary string would outlive its bytes.
  explicit CompactReader(std::string&&) = delete;

  [[nodiscard]] std::size_t position() const { return pos_; }
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
  [[nodiscard]] bool at_end() const { return pos_ == bytes_.size(); }

  // Unsigned varints: a `u32` takes at most 5 bytes, the 5th at most 0x0F; a `u64` (also every
  // length and count) at most 10 bytes, the 10th at most 0x01. Overlong forms are accepted.
  [[nodiscard]] CompactResult<std::uint32_t> read_u32();
  [[nodiscard]] CompactResult<std::uint64_t> read_u64();
  [[nodiscard]] CompactResult<std::uint64_t> read_count() { return read_u64(); }
  // Zigzag over the varints above.
  [[nodiscard]] CompactResult<std::int32_t> read_i32();
  [[nodiscard]] CompactResult<std::int64_t> read_i64();
  // IEEE 754, little-endian; every bit pattern is taken as is.
  [[nodiscard]] CompactResult<double> read_f64();
  [[nodiscard]] CompactResult<float> read_f32();
  [[nodiscard]] CompactResult<std::uint8_t> read_u8();
  // One byte, 0 or 1; anything else is `BadBool`.
  [[nodiscard]] CompactResult<bool> read_bool();
  // One byte, 0 (absent) or 1 (present); anything else is `BadOption`.
  [[nodiscard]] CompactResult<bool> read_option_tag();
  // A length, then that many bytes of valid UTF-8. The view borrows the reader's slice.
  [[nodiscard]] CompactResult<std::string_view> read_str();
  [[nodiscard]] CompactResult<std::string> read_string();
  // Exactly `n` raw bytes, borrowed.
  [[nodiscard]] CompactResult<std::span<const std::uint8_t>> read_bytes(std::uint64_t n);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Upper bounds on what a decoder reserves from a declared count, about 1 MiB of elements each
// (the budget divided by the stored element size); containers grow past them as elements arrive.
inline constexpr std::size_t kReserveValues = 32'768;
inline constexpr std::size_t kReserveStrings = 43'690;
inline constexpr std::size_t kReserveWords = 262'144;  // u32 and f32
inline constexpr std::size_t kReserveNodes = 26'214;
inline constexpr std::size_t kReserveRelationships = 21'845;
inline constexpr std::size_t kReserveKeyValuePairs = 26'214;
inline constexpr std::size_t kReservePropertyPairs = 64;

// Elements to reserve for a sequence of `count` elements: none when the count exceeds the bytes
// left in the input (every element takes at least one byte), else min(count, cap).
[[nodiscard]] constexpr std::size_t sequence_reservation(std::uint64_t count,
                                                         std::size_t bytes_left, std::size_t cap) {
  if (count > bytes_left) return 0;
  return count < cap ? static_cast<std::size_t>(count) : cap;
}

// Entries to reserve for a map of `count` pairs: min(count, cap), with no look at the input.
[[nodiscard]] constexpr std::size_t map_reservation(std::uint64_t count, std::size_t cap) {
  return count < cap ? static_cast<std::size_t>(count) : cap;
}

}  // namespace tarnel::engine::codec
