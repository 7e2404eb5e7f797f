/*
 * Counts bytes by letting the writer fill a scratch area that is emptied into a total whenever a
 * piece does not fit, so no text is kept.
 */
#include "engine/base/json/counting_writer.h"

#include <fmt/format.h>

namespace tarnel::engine::json {

IoError byte_limit_error(std::uint64_t limit) {
  return IoError::other(fmt::format("serialized value exceeds its {} byte limit", limit));
}

void ByteLimitedWriter::reopen() {
  // Folds in the scratch bytes before the window is reset, or they would be lost. With a limit of
  // 600 the first window has 512 bytes and, once that is full, the next has 88.
  count_ = count();
  const std::uint64_t rest = limit_ - count_;
  set_window(scratch_, scratch_ + (rest < kScratchBytes ? rest : kScratchBytes));
}

WriteStatus ByteLimitedWriter::overflow(std::string_view piece) {
  reopen();
  if (piece.size() > limit_ - count_) return std::unexpected(byte_limit_error(limit_));
  count_ += piece.size();
  reopen();
  return {};
}

}  // namespace tarnel::engine::json
