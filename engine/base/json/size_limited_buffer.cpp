/*
 * Grows a string piece by piece up to a limit; a refused piece leaves the bytes already held
 * unchanged.
 */
#include "engine/base/json/size_limited_buffer.h"

#include <algorithm>

#include "engine/base/json/writer.h"

namespace tarnel::engine::json {

WriteStatus SizeLimitedBuffer::overflow(std::string_view piece) {
  // Compares with the room left, so no sum can wrap: limit 10 with 8 bytes held takes 2 more and
  // refuses 3.
  if (piece.size() > limit_ - std::min<std::uint64_t>(limit_, bytes_.size())) {
    return std::unexpected(IoError::other(std::string(kSizeLimitMessage)));
  }
  bytes_.append(piece);
  return {};
}

WriteStatus size_limited_buffer_write_all(SizeLimitedBuffer& buffer, std::string_view bytes) {
  return buffer.append(bytes);
}

WriteStatus write_json_string_limited(SizeLimitedBuffer& buffer, std::string_view text) {
  return write_json_string(buffer, text);
}

WriteStatus write_json_value_limited(const Value& value, SizeLimitedBuffer& buffer) {
  return write_json_value(buffer, value);
}

}  // namespace tarnel::engine::json
