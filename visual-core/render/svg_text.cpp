/*
 * Supplies the text pieces the SVG writers are built from: numbers, colours, escaped text, tags
 * and a buffer with a byte limit. A tag grows by chained attribute calls and is handed over as a
 * string by one closing call, which the caller then appends to the buffer. Escaping is left to the
 * caller, since neither the tag nor the buffer alters what it is given.
 */
#include "visual-core/render/svg_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "engine/base/utf8_characters.h"

namespace tarnel::visual {

namespace {

constexpr std::uint64_t kSvgFirstCapacity = 4096;

}  // namespace

std::string svg_number(double value) {
  if (!std::isfinite(value)) return "0";
  // The largest double takes 309 digits, and a sign, the point and two decimals make 313, so the
  // buffer holds any finite value.
  char digits[400];
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  if (ec != std::errc{}) return "0";
  // Two decimals are always present, so trimming zeros stops at the point at the latest: "100.00"
  // becomes "100" and "12.50" becomes "12.5". A value such as -0.001 ends up as "-0" and is
  // written as "0".
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text == "-0") return "0";
  if (text.empty()) return "0";
  return std::string(text);
}

std::string svg_color_text(const SceneColor& color) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (std::size_t i = 0; i < 3; ++i) {
    // `clamp` would let a NaN through, and converting it to an integer is undefined. A channel of
    // 0.5 gives 127.5, rounds to 128 and is written as "80".
    const double c = std::isnan(color[i]) ? 0.0 : std::clamp(color[i], 0.0, 1.0);
    const auto channel = static_cast<unsigned>(std::round(c * 255));
    text.push_back(kHex[channel >> 4]);
    text.push_back(kHex[channel & 15]);
  }
  return text;
}

namespace {

std::string svg_text_escape(std::string_view text, bool one_line) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const engine::TextCharacter c = engine::character_at(text, at);
    const std::string_view bytes = text.substr(at, c.size);
    // Advanced before the switch, because most of its cases jump straight to the next character.
    at += c.size;
    switch (c.code_point) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&apos;";
        continue;
      case '\n':
      case '\r':
        out += one_line ? std::string_view(" ") : bytes;
        continue;
      case '\t':
        out += bytes;
        continue;
      default:
        break;
    }
    // A malformed sequence reads as U+FFFD and is written as that character, so the document
    // stays UTF-8.
    const bool unfit = c.code_point < 0x20 || c.code_point == 0xFFFE || c.code_point == 0xFFFF ||
                       (c.code_point >= 0xD800 && c.code_point <= 0xDFFF) ||
                       c.code_point > 0x10FFFF;
    // XML 1.0 does not allow these characters even as references, so a space takes their place.
    if (unfit) {
      out.push_back(' ');
    } else if (c.code_point == 0xFFFD) {
      out += "\xEF\xBF\xBD";
    } else {
      out += bytes;
    }
  }
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) { return svg_text_escape(text, false); }

std::string xml_escape_line(std::string_view text) { return svg_text_escape(text, true); }

SvgTag::SvgTag(std::string_view name) {
  text_ = "<";
  text_ += name;
}

// The value is written as it is, so anything that may hold a quote, `<` or `&` must be escaped
// first.
SvgTag& SvgTag::attr(std::string_view name, std::string_view value) {
  text_ += ' ';
  text_ += name;
  text_ += "=\"";
  text_ += value;
  text_ += '"';
  return *this;
}

SvgTag& SvgTag::number(std::string_view name, double value) {
  return attr(name, svg_number(value));
}

// Moves the text out, so a tag can be finished only once; the same goes for the other two closing
// calls.
std::string SvgTag::end() {
  text_ += "/>\n";
  return std::move(text_);
}

std::string SvgTag::end_inline() {
  text_ += "/>";
  return std::move(text_);
}

std::string SvgTag::open() {
  text_ += '>';
  return std::move(text_);
}

SvgBuffer::SvgBuffer(std::uint64_t limit) : limit_(limit) {
  text_.reserve(static_cast<std::size_t>(std::min(limit, kSvgFirstCapacity)));
}

// A piece goes in whole or not at all, and the first one that does not fit closes the buffer for
// good. With a limit of 10 and 8 bytes held, a piece of 3 is refused, and so is a later piece of
// 2, which would otherwise leave a gap in the document.
void SvgBuffer::append(std::string_view piece) {
  if (overflowed_) return;
  const std::uint64_t room = limit_ > text_.size() ? limit_ - text_.size() : 0;
  if (room < piece.size()) {
    overflowed_ = true;
    return;
  }
  text_ += piece;
}

}  // namespace tarnel::visual
