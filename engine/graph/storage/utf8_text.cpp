#include "engine/graph/storage/utf8_text.h"

#include <fmt/format.h>

#include "engine/base/utf8.h"

namespace tarnel::engine {
namespace {

// The invalid sequence at `p`: the lead byte and the continuation bytes that could still have
// belonged to it (its maximal prefix), and whether the input ended inside it.
struct InvalidSequence {
  std::size_t length = 1;
  bool incomplete = false;
};

InvalidSequence invalid_sequence(std::string_view s, std::size_t p) {
  const auto b0 = static_cast<unsigned char>(s[p]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t len = 1;
  for (std::size_t i = 0; i < need; ++i) {
    if (p + len >= s.size()) return {len, true};
    const auto b = static_cast<unsigned char>(s[p + len]);
    if (b < (i == 0 ? lo : 0x80) || b > (i == 0 ? hi : 0xBF)) break;
    ++len;
  }
  return {len, false};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = utf8_valid_up_to(bytes);
    out.append(bytes.substr(0, valid));
    if (valid == bytes.size()) break;
    out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(valid + invalid_sequence(bytes, valid).length);
  }
  return out;
}

std::string utf8_error_text(std::string_view bytes) {
  const std::size_t valid = utf8_valid_up_to(bytes);
  const InvalidSequence bad = invalid_sequence(bytes, valid);
  if (bad.incomplete) return fmt::format("incomplete utf-8 byte sequence from index {}", valid);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", bad.length, valid);
}

}  // namespace tarnel::engine
