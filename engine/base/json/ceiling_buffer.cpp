/*
 * Collects JSON text in a string up to a byte limit: the general writer functions do the
 * formatting, and the sink's overflow decides piece by piece what still fits.
 */
#include "engine/base/json/ceiling_buffer.h"

#include <algorithm>

#include "engine/base/json/writer.h"

namespace tarnel::engine::json {

WriteStatus CeilingBuffer::overflow(std::string_view piece) {
  // The min keeps the subtraction from wrapping. With a ceiling of 10 and 8 bytes stored the room
  // is 2: a 2-byte piece is taken, a 3-byte piece is refused and the 8 bytes stay.
  const std::uint64_t room = ceiling_ - std::min<std::uint64_t>(ceiling_, bytes_.size());
  if (piece.size() > room) return std::unexpected(IoError::other(std::string(kCeilingMessage)));
  bytes_.append(piece);
  return {};
}

WriteStatus ceiling_buffer_write_all(CeilingBuffer& buffer, std::string_view bytes) {
  return buffer.append(bytes);
}

WriteStatus write_json_string_ceiling(CeilingBuffer& buffer, std::string_view text) {
  return write_json_string(buffer, text);
}

WriteStatus write_json_value_ceiling(const Value& value, CeilingBuffer& buffer) {
  return write_json_value(buffer, value);
}

Result<std::string, std::string> json_text_within_ceiling(const Value& value,
                                                          std::uint64_t ceiling) {
  CeilingBuffer buffer(ceiling);
  if (auto st = write_json_value(buffer, value); !st) {
    // Only the message is handed on; the partial text goes with the local buffer.
    return std::unexpected(std::move(st).error().message);
  }
  return std::move(buffer).take();
}

}  // namespace tarnel::engine::json
