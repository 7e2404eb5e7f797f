#include "engine/graph/cypher/parser/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace tokenizer_tests {
namespace {

// Tokens as their debug forms joined by spaces, or "error: <message>".
std::string lex(const std::string& text) {
  auto r = tokenize(text);
  if (!r) return "error: " + r.error();
  std::string out;
  for (const auto& t : r->tokens) {
    if (!out.empty()) out += ' ';
    out += token_debug(t);
  }
  return out;
}

TEST(Tokenizer, TokenSequences) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"keywords and names", "match (N:Person) return n",
       "Match LParen Identifier(\"N\") Colon Identifier(\"Person\") RParen Return "
       "Identifier(\"n\")"},
      {"backticked keyword is a name", "`MATCH`", "Identifier(\"MATCH\")"},
      {"doubled backtick", "`a``b`", "Identifier(\"a`b\")"},
      {"empty backticked name", "``", "Identifier(\"\")"},
      {"min int merges with dash", "RETURN -9223372036854775808",
       "Return IntLit(-9223372036854775808)"},
      {"min int merges after another int", "RETURN 1 -9223372036854775808",
       "Return IntLit(1) IntLit(-9223372036854775808)"},
      {"leading dot float", "RETURN .5", "Return FloatLit(0.5)"},
      {"dot float stops at exponent", ".5e3", "FloatLit(0.5) Identifier(\"e3\")"},
      {"range", "[1..3]", "LBracket IntLit(1) DotDot IntLit(3) RBracket"},
      {"int then property", "1.x", "IntLit(1) Dot Identifier(\"x\")"},
      {"no hex", "0x1F", "IntLit(0) Identifier(\"x1F\")"},
      {"exponent floats", "1e10 2.5E-3 1.5",
       "FloatLit(10000000000.0) FloatLit(0.0025) FloatLit(1.5)"},
      {"escaped apostrophe", "'it\\'s'", "StringLit(\"it's\")"},
      {"unicode escape", "\"\\u0041\"", "StringLit(\"A\")"},
      {"surrogate escape is plain u", "'\\uD800'", "StringLit(\"uD800\")"},
      {"short unicode escape", "'\\u{41}'", "StringLit(\"u{41}\")"},
      {"other escapes", "'\\b\\n\\t\\\\\\r\"'", "StringLit(\"b\\n\\t\\\\\\r\\\"\")"},
      {"parameters", "RETURN $p, $(q), $1",
       "Return Parameter(\"p\") Comma Parameter(\"q\") Comma Parameter(\"1\")"},
      {"line comment", "RETURN 1 // note", "Return IntLit(1)"},
      {"block comment lexed", "RETURN 1 /* x */",
       "Return IntLit(1) BlockCommentOpen Identifier(\"x\") Star Slash"},
      {"not equals spellings", "a != b <> c",
       "Identifier(\"a\") NotEquals Identifier(\"b\") NotEquals Identifier(\"c\")"},
      {"operators", "<= >= =~ == || | & % + ; ->",
       "LessThanEquals GreaterThanEquals RegexMatch Equals Equals DoublePipe Pipe Ampersand "
       "Percent Plus Semicolon Dash GreaterThan"},
      {"ascending words", "ASCENDING descending Starts ends", "Asc Desc StartsWith EndsWith"},
      {"word keeps digits", "x1_y", "Identifier(\"x1_y\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lex(c.input), c.expected);
  }
}

TEST(Tokenizer, Errors) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"int overflow", "RETURN 9223372036854775808", "Invalid integer: 9223372036854775808"},
      {"overflow after dash not min", "RETURN -9223372036854775809",
       "Invalid integer: 9223372036854775809"},
      {"exponent without digits", "RETURN 1e", "Invalid float: 1e"},
      {"exponent sign without digits", "1e+", "Invalid float: 1e+"},
      {"exponent then letter", "1ex", "Invalid float: 1e"},
      {"unterminated string", "'abc", "Unterminated string literal: 'abc"},
      {"backslash at end", "\"ab\\", "Unterminated string literal: \"ab\\"},
      {"unterminated backtick", "`ab", "Unterminated backtick identifier: `ab"},
      {"dollar at end", "RETURN $", "Expected parameter name after '$' at position 8"},
      {"dollar paren empty", "RETURN $()", "Expected parameter name after '$' at position 9"},
      {"paren param not closed", "RETURN $(a b)",
       "Expected ')' closing '$(a' at position 10. $(...) takes a parameter name only."},
      {"lone bang", "a ! b", "Unexpected character '!' at position 2. Did you mean '!='?"},
      {"non-ascii letter", "RETURN \xC3\xA9", "Unexpected character '\xC3\xA9' at position 7"},
      {"hash", "RETURN #", "Unexpected character '#' at position 7"},
      {"vertical tab", "RETURN\v1", "Unexpected character '\v' at position 6"},
      {"apostrophe inside block comment", "RETURN 1 /* it's */",
       "Unterminated string literal: 's */"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lex(c.input), "error: " + c.expected);
  }
}

TEST(Tokenizer, PositionsCountCharacters) {
  auto r = tokenize("RETURN '\xC3\xBC', x");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tokens.size(), 4u);
  EXPECT_EQ(r->tokens[3], Token::identifier("x"));
  EXPECT_EQ(r->positions, (std::vector<std::uint64_t>{0, 7, 10, 12}));
}

TEST(Tokenizer, SpecialPositions) {
  auto r = tokenize("RETURN -9223372036854775808, $p, $(q), `b`");
  ASSERT_TRUE(r.has_value());
  // The merged literal sits at its minus sign, parameters at their names, a backticked name
  // inside its backticks.
  EXPECT_EQ(r->positions, (std::vector<std::uint64_t>{0, 7, 27, 30, 31, 35, 37, 40}));
}

TEST(Tokenizer, KeywordSpellings) {
  auto r = tokenize("match (N:Person) return n");
  ASSERT_TRUE(r.has_value());
  const std::vector<std::pair<std::size_t, std::string>> expected = {{0, "match"}, {6, "return"}};
  EXPECT_EQ(r->keyword_spellings, expected);
}

TEST(Tokenizer, TokenEquality) {
  EXPECT_EQ(Token::float_lit(0.0), Token::float_lit(-0.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Token::float_lit(nan) == Token::float_lit(nan));
  EXPECT_FALSE(Token::identifier("a") == Token::string_lit("a"));
  EXPECT_FALSE(Token::identifier("a") == Token::identifier("A"));
  EXPECT_EQ(Token::bare(TokenKind::Comma), Token::bare(TokenKind::Comma));
  EXPECT_EQ(Token::int_lit(3), Token::int_lit(3));
}

TEST(Tokenizer, DebugForms) {
  struct Case {
    const char* name;
    Token token;
    std::string expected;
  };
  const Case cases[] = {
      {"bare", Token::bare(TokenKind::RParen), "RParen"},
      {"keyword", Token::bare(TokenKind::Match), "Match"},
      {"identifier", Token::identifier("n"), "Identifier(\"n\")"},
      {"string escapes", Token::string_lit("a\"b\\c\n"), "StringLit(\"a\\\"b\\\\c\\n\")"},
      {"parameter", Token::parameter("p"), "Parameter(\"p\")"},
      {"int", Token::int_lit(42), "IntLit(42)"},
      {"integral float", Token::float_lit(2.0), "FloatLit(2.0)"},
      {"fraction", Token::float_lit(1.5), "FloatLit(1.5)"},
      {"big float", Token::float_lit(1e16), "FloatLit(1e16)"},
      {"just under big", Token::float_lit(1e15), "FloatLit(1000000000000000.0)"},
      {"small float", Token::float_lit(1.5e-5), "FloatLit(1.5e-5)"},
      {"smallest plain", Token::float_lit(1e-4), "FloatLit(0.0001)"},
      {"zero", Token::float_lit(0.0), "FloatLit(0.0)"},
      {"negative big", Token::float_lit(-2.5e20), "FloatLit(-2.5e20)"},
      {"block comment", Token::bare(TokenKind::BlockCommentOpen), "BlockCommentOpen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(token_debug(c.token), c.expected);
  }
  EXPECT_EQ(optional_token_debug(nullptr), "None");
  const Token comma = Token::bare(TokenKind::Comma);
  EXPECT_EQ(optional_token_debug(&comma), "Some(Comma)");
}

TEST(Tokenizer, Descriptions) {
  struct Case {
    const char* name;
    Token token;
    std::string expected;
  };
  const Case cases[] = {
      {"keyword", Token::bare(TokenKind::Match), "MATCH"},
      {"starts", Token::bare(TokenKind::StartsWith), "STARTS"},
      {"ends", Token::bare(TokenKind::EndsWith), "ENDS"},
      {"asc", Token::bare(TokenKind::Asc), "ASC"},
      {"parameter", Token::parameter("p"), "$p"},
      {"identifier", Token::identifier("Person"), "Person"},
      {"string unescaped", Token::string_lit("it's"), "'it's'"},
      {"int", Token::int_lit(-7), "-7"},
      {"integral float", Token::float_lit(2.0), "2"},
      {"float no exponent", Token::float_lit(1e20), "100000000000000000000"},
      {"small float", Token::float_lit(0.00015), "0.00015"},
      {"not equals", Token::bare(TokenKind::NotEquals), "<>"},
      {"block comment", Token::bare(TokenKind::BlockCommentOpen), "/*"},
      {"double pipe", Token::bare(TokenKind::DoublePipe), "||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_token(c.token), c.expected);
  }
  EXPECT_EQ(describe_token_or_end(nullptr), "end of input");
}

TEST(Tokenizer, KeywordWords) {
  EXPECT_EQ(keyword_word(TokenKind::Match), "match");
  EXPECT_EQ(keyword_word(TokenKind::StartsWith), "starts");
  EXPECT_EQ(keyword_word(TokenKind::EndsWith), "ends");
  EXPECT_EQ(keyword_word(TokenKind::Xor), "xor");
  EXPECT_EQ(keyword_word(TokenKind::Parameter), std::nullopt);
  EXPECT_EQ(keyword_word(TokenKind::Identifier), std::nullopt);
}

}  // namespace
}  // namespace tokenizer_tests
}  // namespace tarnel::engine::cypher
