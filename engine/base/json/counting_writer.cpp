#include "engine/base/json/counting_writer.h"

#include <fmt/format.h>

namespace tarnel::engine::json {

IoError byte_limit_error(std::uint64_t limit) {
  return IoError::other(fmt::format("serialized value exceeds its {} byte limit", limit));
}

WriteStatus ByteLimitedWriter::append(std::string_view piece) {
  if (piece.size() > limit_ - count_) return std::unexpected(byte_limit_error(limit_));
  count_ += piece.size();
  return {};
}

}  // namespace tarnel::engine::json
