#pragma once
// Placing a parse failure in the query text: the 1-based line and column of a character position,
// and the message with the failing line and a caret under the failure.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::engine::cypher {

struct LineCol {
  std::uint64_t line = 1;
  std::uint64_t col = 1;
};

// Walks the first `position` characters: each adds a column; a line feed starts a new line at
// column 1. Only the line feed separates lines; a carriage return counts as a column.
[[nodiscard]] LineCol line_col_at(std::string_view text, std::uint64_t position);

// `message`, then a line feed, three spaces and line `line` of `text`, then a line feed, three
// spaces, (col - 1) spaces and "^". Only the message when `line` is 0 or past the last line, and
// when the marker would stand beyond 65,535 characters into its line.
[[nodiscard]] std::string render_parse_error(std::string_view text, std::string_view message,
                                             std::uint64_t line, std::uint64_t col);

}  // namespace tarnel::engine::cypher
