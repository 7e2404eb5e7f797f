/*
 * Renders text and numbers for debug output: quoting with escapes, shortest decimals, and repair
 * of broken UTF-8. Quoting works byte by byte and passes invalid bytes through, so raw bytes have
 * to go through `lossy_utf8` before they are quoted.
 */
#include "engine/base/debug_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/base/utf8.h"

namespace tarnel::engine {

void append_quoted_text(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        // `continue` goes on to the next byte of the loop, so an escaped character skips the
        // control test below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 control characters U+0080..U+009F.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted_text(out, text);
  return out;
}

std::string float_debug_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero needs its own case: it is below 1e-4 and would take exponent form. -0.0 also compares
  // equal to 0, so the sign comes from `signbit`.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Large enough for both forms, as the fixed one is used only from 1e-4 up to 1e16 and the
  // shortest digits number at most 17. That is why `ec` is not looked at.
  char buf[64];
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e16 || magnitude < 1e-4) {
    // Shortest digits in scientific form, e.g. "1.5e+16", rewritten as "1.5e16".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = sci.find('e');
    std::string out(sci.substr(0, e));
    out.push_back('e');
    // For 1.5e-07 this is "-07": the minus is kept and the leading zero dropped, giving 1.5e-7. A
    // plus sign is dropped.
    std::string_view exp = sci.substr(e + 1);
    if (!exp.empty() && exp[0] == '-') {
      out.push_back('-');
      exp.remove_prefix(1);
    } else if (!exp.empty() && exp[0] == '+') {
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    out += exp;
    return out;
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, static_cast<std::size_t>(end - buf));
  // 2 is written as "2" and becomes "2.0", so it still reads as a float.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

namespace {

// Length of the maximal prefix of a valid sequence at the start of `rest` (at least 1).
std::size_t invalid_subpart_length(std::string_view rest) {
  // Requires a non-empty `rest`.
  const auto b0 = static_cast<unsigned char>(rest[0]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    // Narrows the second byte only: E0 and F0 get a higher floor against overlong forms, ED a
    // lower ceiling against surrogates, F4 one against values past U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t len = 1;
  for (; len < need && len < rest.size(); ++len) {
    const auto b = static_cast<unsigned char>(rest[len]);
    const unsigned char l = len == 1 ? lo : 0x80;
    const unsigned char h = len == 1 ? hi : 0xBF;
    // For E2 82 41 this stops at 41 with a length of 2, so the letter after the broken sequence is
    // kept.
    if (b < l || b > h) break;
  }
  return len;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = utf8_valid_up_to(bytes);
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    // U+FFFD in UTF-8. At least one byte is removed after it, so the loop always ends.
    out += "\xEF\xBF\xBD";
    bytes.remove_prefix(invalid_subpart_length(bytes));
  }
  return out;
}

}  // namespace tarnel::engine
