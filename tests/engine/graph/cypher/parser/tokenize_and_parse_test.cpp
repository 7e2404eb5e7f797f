#include "engine/graph/cypher/parser/tokenize_and_parse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace tokenize_and_parse_tests {
namespace {

struct Failure {
  std::string message;
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> col;
};

Failure fail(const std::string& text) {
  auto r = tokenize_and_parse(text);
  EXPECT_FALSE(r.has_value()) << text;
  if (r) return {};
  const auto* s = r.error().as<EngineError::CypherSyntax>();
  EXPECT_NE(s, nullptr);
  return {s->message, s->line, s->col};
}

std::string snippet(const std::string& line, std::size_t caret) {
  return "\n   " + line + "\n   " + std::string(caret, ' ') + "^";
}

TEST(TokenizeAndParse, PositionedFailures) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> col;
  };
  const std::string create_index = "CREATE INDEX FOR (n:Person) ON n.name";
  const std::string unclosed = "CREATE INDEX FOR (n:Person";
  const std::string block = "MATCH (n) RETURN n /* why */";
  const std::string reserved = "CREATE INDEX FOR (match:Person) ON (match.name)";
  const Case cases[] = {
      {"expected lparen", create_index,
       "Expected LParen, found Identifier(\"n\")" + snippet(create_index, 31), 1, 32},
      {"end of query caret after text", unclosed,
       "Expected RParen, but reached end of query" + snippet(unclosed, 26), 1, 27},
      {"block comment", block,
       "Block comments (/* ... */) are not supported; use a // line comment instead" +
           snippet(block, 19),
       1, 20},
      {"lexical error has no position", "a ! b",
       "Unexpected character '!' at position 2. Did you mean '!='?", std::nullopt, std::nullopt},
      {"lexical error wins over block comment", "RETURN 1 /* it's */",
       "Unterminated string literal: 's */", std::nullopt, std::nullopt},
      {"block comment wins over parse error", "RETURN /* x */ )",
       "Block comments (/* ... */) are not supported; use a // line comment instead" +
           snippet("RETURN /* x */ )", 7),
       1, 8},
      {"empty text", "", "Empty query", 1, 1},
      {"only comments", "// nothing", "Empty query" + snippet("// nothing", 10), 1, 11},
      {"second line", "MATCH (n)\nRETURN n LIMIT )",
       "Unexpected token in expression: )" + snippet("RETURN n LIMIT )", 15), 2, 16},
      {"reserved word caret after it", reserved,
       "Expected index variable, got MATCH \u2014 a reserved keyword; backtick it (`match`) to "
       "use it as a name" +
           snippet(reserved, 23),
       1, 24},
      {"after final line feed", "RETURN\n", "Unexpected end of query in expression", 2, 1},
      {"carriage return counts as a column", "MATCH (n)\r\nRETURN )",
       "Unexpected token in expression: )" + snippet("RETURN )", 7), 2, 8},
      {"characters not bytes", "RETURN '\xC3\xBC' )",
       "Unexpected token at start of clause: )" + snippet("RETURN '\xC3\xBC' )", 11), 1, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure f = fail(c.text);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.col, c.col);
  }
}

TEST(TokenizeAndParse, DisplayText) {
  auto r = tokenize_and_parse("CREATE INDEX FOR (n:Person) ON n.name");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(fmt_engine_error(r.error()),
            "Cypher syntax error at line 1, col 32: Expected LParen, found Identifier(\"n\")\n"
            "   CREATE INDEX FOR (n:Person) ON n.name\n" +
                std::string(3 + 31, ' ') + "^");
}

TEST(TokenizeAndParse, CommentsAndAliases) {
  EXPECT_TRUE(tokenize_and_parse("MATCH (n) RETURN n // why").has_value());
  auto r = tokenize_and_parse("RETURN 1 AS match, 2 AS Order");
  ASSERT_TRUE(r.has_value());
  const auto& items = r->clauses.front().as<Clause::Return>()->clause.items;
  EXPECT_EQ(items[0].alias, "match");
  EXPECT_EQ(items[1].alias, "Order");
}

std::string repeat_text(std::string_view part, std::size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// Deep input fails with the nesting message and never exhausts the stack.
TEST(TokenizeAndParse, DeepInputFailsCleanly) {
  const std::string message_head = "Expression nesting exceeds 512 levels; simplify the query.";
  struct Case {
    const char* name;
    std::string text;
  };
  std::string ors = "MATCH (n) WHERE n.x = 0";
  std::string in_list = "MATCH (n) WHERE n.x IN [0";
  for (int i = 1; i < 600; ++i) {
    ors += " OR n.x = " + std::to_string(i);
    in_list += ", " + std::to_string(i);
  }
  in_list += "] RETURN n";
  std::string unions;
  std::string foreach;
  std::string subqueries;
  for (int i = 0; i < 100000; ++i) {
    unions += "RETURN 1 UNION ";
  }
  unions += "RETURN 1";
  for (int i = 0; i < 20000; ++i)
    foreach
      += "FOREACH (x IN l | ";
  for (int i = 0; i < 20000; ++i) subqueries += "CALL { ";
  const Case cases[] = {
      {"or chain", ors},
      {"parentheses", "RETURN " + std::string(100000, '(') + "1"},
      {"nots", "MATCH (n) WHERE " +
                   [] {
                     std::string s;
                     for (int i = 0; i < 100000; ++i) s += "NOT ";
                     return s;
                   }() +
                   "true"},
      {"unary minus", "RETURN " + std::string(100000, '-') + "1"},
      {"lists", "RETURN " + std::string(100000, '[') + "1"},
      {"index chain", "RETURN 1" + repeat_text("[0]", 100000)},
      {"property chain", "RETURN {a: 1}" + repeat_text(".a", 100000)},
      {"slice chain", "RETURN [1]" + repeat_text("[0..1]", 100000)},
      {"union chain", unions},
      {"foreach bodies", foreach},
      {"call subqueries", subqueries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure f = fail(c.text);
    EXPECT_EQ(f.message.substr(0, message_head.size()), message_head);
  }
  auto listed = tokenize_and_parse(in_list);
  EXPECT_TRUE(listed.has_value());
}

TEST(TokenizeAndParse, LegalDepthParses) {
  EXPECT_TRUE(tokenize_and_parse("RETURN " + std::string(200, '(') + "1" + std::string(200, ')'))
                  .has_value());
  std::string unions;
  for (int i = 0; i < 200; ++i) unions += "RETURN 1 AS x UNION ";
  unions += "RETURN 1 AS x";
  EXPECT_TRUE(tokenize_and_parse(unions).has_value());
}

}  // namespace
}  // namespace tokenize_and_parse_tests
}  // namespace tarnel::engine::cypher
