/*
 * Uses the spare tail of a string as the writer's window: text lands directly in the string's
 * bytes, and until the buffer is settled the cursor, not the string's size, marks where the text
 * ends.
 */
#include "engine/base/json/byte_sink.h"

#include <algorithm>

namespace tarnel::engine::json {

void StringSink::open(std::size_t used, std::size_t size) {
  bytes_.resize(size);
  // Resizing may move the storage, so both pointers are taken afresh.
  set_window(bytes_.data() + used, bytes_.data() + size);
}

void StringSink::settle() {
  const auto used = static_cast<std::size_t>(window_cursor() - bytes_.data());
  bytes_.resize(used);
  set_window(bytes_.data() + used, bytes_.data() + used);
}

WriteStatus StringSink::overflow(std::string_view piece) {
  const auto used = static_cast<std::size_t>(window_cursor() - bytes_.data());
  // Doubling keeps the copies of a growing text linear in its length.
  open(used, std::max<std::size_t>({used + piece.size(), 2 * bytes_.size(), 128}));
  std::memcpy(cursor(), piece.data(), piece.size());
  advance(piece.size());
  return {};
}

}  // namespace tarnel::engine::json
