/*
 * Checks how a parse failure is turned into a place in the query that a reader can find. One half
 * maps a character offset to a line and column, both counted from 1. The other prints a message,
 * then the source line indented by three spaces and a caret under the column, or the bare message
 * where no such line can be shown.
 */
#include "engine/graph/cypher/parser/parse_error.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine::cypher {
namespace parse_error_tests {
namespace {

// Positions count characters, not bytes: with two two-byte letters before the x, position 2 is the
// x and gives column 3. A line feed opens a new line, while a carriage return just takes up a
// column.
TEST(LineColAt, CountsCharactersAndLineFeeds) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t position;
    std::uint64_t line;
    std::uint64_t col;
  };
  const Case cases[] = {
      {"empty", "", 0, 1, 1},
      {"start", "abc", 0, 1, 1},
      {"one past end", "abc", 3, 1, 4},
      {"second line", "ab\ncd", 4, 2, 2},
      {"carriage return is a column", "a\r\nb", 3, 2, 1},
      {"carriage return alone", "a\rb", 2, 1, 3},
      {"multibyte counts once", "\xC3\xBC\xC3\xBCx", 2, 1, 3},
      {"past end clamps", "ab", 10, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LineCol lc = line_col_at(c.text, c.position);
    EXPECT_EQ(lc.line, c.line);
    EXPECT_EQ(lc.col, c.col);
  }
}

TEST(RenderParseError, Snippets) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    std::uint64_t col;
    std::string expected;
  };
  // The caret follows 3 + col - 1 spaces, capped at the line end: column 9 of "abc" gives 3 + 3 =
  // 6, and column 0 is drawn like column 1.
  const Case cases[] = {
      {"caret under column", "MATCH (n) RETURN n /* why */", 1, 20,
       "M\n   MATCH (n) RETURN n /* why */\n" + std::string(3 + 19, ' ') + "^"},
      {"second line only", "MATCH (n)\nRETURN x y", 2, 10,
       "M\n   RETURN x y\n" + std::string(3 + 9, ' ') + "^"},
      {"crlf break", "MATCH (n)\r\nRETURN", 1, 3, "M\n   MATCH (n)\n     ^"},
      {"caret capped at line end", "abc", 1, 9, "M\n   abc\n      ^"},
      {"column zero", "abc", 1, 0, "M\n   abc\n   ^"},
      {"line zero", "abc", 0, 1, "M"},
      {"empty text", "", 1, 1, "M"},
      {"after final line feed", "abc\n", 2, 1, "M"},
      {"beyond last line", "abc", 3, 1, "M"},
      {"carriage return inside a line", "a\rb", 1, 3, "M\n   a\rb\n     ^"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_parse_error(c.text, "M", c.line, c.col), c.expected);
  }
}

TEST(RenderParseError, VeryLongLineHasNoSnippet) {
  // Both calls use the same line, so it is the distant column and not the line's length that
  // suppresses the snippet.
  const std::string text(70000, 'a');
  EXPECT_EQ(render_parse_error(text, "M", 1, 66000), "M");
  EXPECT_EQ(render_parse_error(text, "M", 1, 3), "M\n   " + text + "\n     ^");
}

}  // namespace
}  // namespace parse_error_tests
}  // namespace tarnel::engine::cypher
