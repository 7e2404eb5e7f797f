#pragma once
// The texts an SVG document is made of: numbers with at most two decimals (`svg_number`), colours
// as "#rrggbb" (`svg_color_text`), escaped character data and attribute values (`xml_escape`),
// and the byte-limited buffer the document grows in (`SvgBuffer`).
//
// Every text is a pure function of its input, so the same picture gives the same bytes. The
// escaping writes a character XML 1.0 cannot carry (a control character other than tab, line
// feed and carriage return, U+FFFE, U+FFFF) as one space instead of refusing the text: a picture
// is drawn around a strange title. (The exporters refuse such a character; that is their rule.)

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "visual-core/render/encoding.h"

namespace tarnel::visual {

// Two decimals, the exact binary value rounded to nearest with ties to even; trailing zeros and
// then a trailing "." removed; minus zero, NaN and infinities written "0". 12.0 gives "12",
// 0.125 gives "0.12", -0.001 gives "0".
[[nodiscard]] std::string svg_number(double value);

// "#" and two lower-case hexadecimal digits per channel, each round(clamp(c, 0, 1) x 255) with
// halves away from zero (NaN as 0). The alpha channel is left out.
[[nodiscard]] std::string svg_color_text(const SceneColor& color);

// The text with & < > " ' written as entities and every character XML cannot carry as a space.
[[nodiscard]] std::string xml_escape(std::string_view text);

// `xml_escape` for a text the picture draws on one line (a chip's name, a panel row, a caption):
// a line feed or carriage return is written as a space too. Renderers differ on a line break
// inside text (one drops it and runs the words together, a browser shows a space), and the
// page's own labels show a space.
[[nodiscard]] std::string xml_escape_line(std::string_view text);

// One element written as text: "<name", then ` attr="value"` per attribute in call order; `end`
// closes an element without children ("/>" and a line feed), `open` leaves it open for content.
class SvgTag {
 public:
  explicit SvgTag(std::string_view name);
  // `end`, `open` and `end_inline` hand over the text; the tag is spent after one of them.

  // A value written as given: a fixed value, or a text already escaped.
  SvgTag& attr(std::string_view name, std::string_view value);
  // A number written by `svg_number`.
  SvgTag& number(std::string_view name, double value);

  [[nodiscard]] std::string end();
  [[nodiscard]] std::string open();
  // "/>" without the line feed, for an element inside a line.
  [[nodiscard]] std::string end_inline();

 private:
  std::string text_;
};

// The output of one document: appends whole pieces while they fit in `limit` bytes; the first
// piece that does not fit sets the overflow flag, and from then on nothing is appended.
class SvgBuffer {
 public:
  explicit SvgBuffer(std::uint64_t limit);

  void append(std::string_view piece);
  [[nodiscard]] bool overflowed() const { return overflowed_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::string take() && { return std::move(text_); }

 private:
  std::string text_;
  std::uint64_t limit_;
  bool overflowed_ = false;
};

}  // namespace tarnel::visual
