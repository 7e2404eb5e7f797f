/*
 * Turns a character position into a line and column, and a line and column into a message with a
 * caret. Both count decoded characters, not bytes, so the column from the first can be passed to
 * the second.
 */
#include "engine/graph/cypher/parser/parse_error.h"

#include <vector>

#include "engine/graph/cypher/parser/text_chars.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kMaxMarkerColumn = 65535;

}  // namespace

LineCol line_col_at(std::string_view text, std::uint64_t position) {
  LineCol lc;
  const std::vector<char32_t> chars = decode_chars(text);
  const std::uint64_t n = position < chars.size() ? position : chars.size();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (chars[i] == '\n') {
      ++lc.line;
      lc.col = 1;
    } else {
      ++lc.col;
    }
  }
  return lc;
}

std::string render_parse_error(std::string_view text, std::string_view message, std::uint64_t line,
                               std::uint64_t col) {
  std::string out(message);
  if (line == 0) return out;
  // Find line `line`: lines end at line feeds; a final line feed starts no further line.
  std::size_t start = 0;
  std::uint64_t current = 1;
  while (current < line) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return out;
    start = lf + 1;
    ++current;
  }
  if (start >= text.size()) return out;  // no such line (empty text, or after a final line feed)
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view body = text.substr(start, end - start);
  // Only a carriage return directly before a line feed is dropped; one at the very end of the text
  // stays part of the line.
  if (!body.empty() && body.back() == '\r' && end < text.size()) body.remove_suffix(1);
  const std::uint64_t length = decode_chars(body).size();
  std::uint64_t pad = col == 0 ? 0 : col - 1;
  // A column past the end puts the caret just after the last character: with a line of 5
  // characters and column 9, the pad is 5.
  if (pad > length) pad = length;
  if (pad > kMaxMarkerColumn) return out;
  out += "\n   ";
  out += body;
  out += "\n   ";
  out.append(pad, ' ');
  out += '^';
  return out;
}

}  // namespace tarnel::engine::cypher
