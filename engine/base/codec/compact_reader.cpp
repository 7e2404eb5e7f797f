/*
 * Turns bytes of the compact encoding into integers, floats, flags, byte runs and text, all by
 * moving one position forward over the borrowed slice. Varints of both widths go through one
 * template, signed reads undo zigzag on top of the unsigned ones, and text is a length, a byte run
 * and a UTF-8 check, in that order. Every read tests what is left before it touches the slice, and
 * a decoding failure comes back as a value for the caller to pass on.
 */
#include "engine/base/codec/compact_reader.h"

#include <bit>

#include "engine/base/utf8.h"

namespace tarnel::engine::codec {

std::string_view CompactDecodeError::message() const {
  switch (kind) {
    case CompactDecodeErrorKind::UnexpectedEnd:
      return "Hit the end of buffer, expected more data";
    case CompactDecodeErrorKind::BadVarint:
      return "Found a varint that didn't terminate. Is the usize too big for this platform?";
    case CompactDecodeErrorKind::BadBool:
      return "Found a bool that wasn't 0 or 1";
    case CompactDecodeErrorKind::BadUtf8:
      return "Tried to parse invalid utf-8";
    case CompactDecodeErrorKind::BadOption:
      return "Found an Option discriminant that wasn't 0 or 1";
    case CompactDecodeErrorKind::Custom:
      return "Serde Deserialization Error";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // still warn when a new kind has no sentence.
  return "Serde Deserialization Error";
}

namespace {

// Reads an unsigned varint of at most `max_bytes` bytes whose last permitted byte may not exceed
// `last_limit`.
template <class T>
CompactResult<T> read_varint(std::span<const std::uint8_t> bytes, std::size_t& pos, int max_bytes,
                             std::uint8_t last_limit) {
  // Example: 300 is stored as AC 02. The first byte gives 0x2C = 44 and has its top bit set, the
  // second adds 2 << 7 = 256.
  T value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (pos >= bytes.size()) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
    const std::uint8_t b = bytes[pos++];
    if (i == max_bytes - 1) {
      // The last byte of a u32 lands at bit 28, where only 4 bits are left, and that of a u64 at
      // bit 63, where 1 is left. The limit also refuses a set continuation bit, so nothing is
      // shifted out unseen.
      if (b > last_limit) return compact_error(CompactDecodeErrorKind::BadVarint);
      return value | (static_cast<T>(b) << (7 * i));
    }
    // The cast comes before the shift because a byte would otherwise be shifted as an int, too
    // narrow for the later groups of a u64.
    value |= static_cast<T>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return compact_error(CompactDecodeErrorKind::BadVarint);  // not reached: max_bytes >= 1
}

}  // namespace

CompactResult<std::uint32_t> CompactReader::read_u32() {
  return read_varint<std::uint32_t>(bytes_, pos_, 5, 0x0F);
}

CompactResult<std::uint64_t> CompactReader::read_u64() {
  return read_varint<std::uint64_t>(bytes_, pos_, 10, 0x01);
}

CompactResult<std::int32_t> CompactReader::read_i32() {
  auto z = read_u32();
  if (!z) return std::unexpected(z.error());
  // The low bit selects the sign: 0 - 1 wraps to all ones and flips the halved value. So 4 gives
  // 2, and 3 gives 1 ^ 0xFFFFFFFF, which is -2.
  return static_cast<std::int32_t>((*z >> 1) ^ (0u - (*z & 1u)));
}

CompactResult<std::int64_t> CompactReader::read_i64() {
  auto z = read_u64();
  if (!z) return std::unexpected(z.error());
  return static_cast<std::int64_t>((*z >> 1) ^ (0ull - (*z & 1ull)));
}

CompactResult<double> CompactReader::read_f64() {
  if (remaining() < 8) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  std::uint64_t bits = 0;
  // Goes from the last byte down, so the first stored byte ends up lowest whatever the byte order
  // of the host.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes_[pos_ + i];
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

CompactResult<float> CompactReader::read_f32() {
  if (remaining() < 4) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes_[pos_ + i];
  pos_ += 4;
  return std::bit_cast<float>(bits);
}

CompactResult<std::uint8_t> CompactReader::read_u8() {
  if (at_end()) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  return bytes_[pos_++];
}

CompactResult<bool> CompactReader::read_bool() {
  if (at_end()) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  const std::uint8_t b = bytes_[pos_++];
  if (b > 1) return compact_error(CompactDecodeErrorKind::BadBool);
  return b == 1;
}

CompactResult<bool> CompactReader::read_option_tag() {
  if (at_end()) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  const std::uint8_t b = bytes_[pos_++];
  if (b > 1) return compact_error(CompactDecodeErrorKind::BadOption);
  return b == 1;
}

CompactResult<std::span<const std::uint8_t>> CompactReader::read_bytes(std::uint64_t n) {
  // Compared in 64 bits before any cast, so a huge declared length can neither be cut to a smaller
  // `size_t` nor wrap `pos_`.
  if (n > remaining()) return compact_error(CompactDecodeErrorKind::UnexpectedEnd);
  auto out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return out;
}

CompactResult<std::string_view> CompactReader::read_str() {
  auto len = read_u64();
  if (!len) return std::unexpected(len.error());
  auto raw = read_bytes(*len);
  if (!raw) return std::unexpected(raw.error());
  const std::string_view text(reinterpret_cast<const char*>(raw->data()), raw->size());
  // The position is already behind the text here, so a `BadUtf8` failure has consumed the length
  // and all its bytes.
  if (!is_valid_utf8(text)) return compact_error(CompactDecodeErrorKind::BadUtf8);
  return text;
}

CompactResult<std::string> CompactReader::read_string() {
  auto text = read_str();
  if (!text) return std::unexpected(text.error());
  // Copies the text, so the result may outlive the slice, unlike the view from `read_str`.
  return std::string(*text);
}

}  // namespace tarnel::engine::codec
