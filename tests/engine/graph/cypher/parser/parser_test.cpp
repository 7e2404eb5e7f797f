/*
 * Exercises small helpers that read a required token, name, alias, keyword or parameter from a
 * token list. Text is tokenized into a Parser whose pos marks the next token, and helpers are
 * called in sequence on it, so a check often depends on what an earlier call consumed. Some
 * helpers leave pos alone on failure and others step past the offending token, which is why tests
 * look at pos or at the next error. Two tests stand apart: one counts nesting depth without
 * tokens, the other checks when names get backticks.
 */
#include "engine/graph/cypher/parser/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::engine::cypher {
namespace parser_tests {
namespace {

Parser parser_for(const std::string& text) {
  auto r = tokenize(text);
  EXPECT_TRUE(r.has_value()) << r.error();
  // The spellings go along with the tokens so that a keyword used as a name, such as Order, comes
  // back as typed and not as ORDER.
  return Parser(std::move(r->tokens), r->keyword_spellings);
}

TEST(ParserShared, ExpectedTokenError) {
  Parser p = parser_for(", )");
  auto r = expect(p, TokenKind::RParen);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Expected RParen, found Comma");
  // The refused token stays unread, which is why the same comma can be accepted next.
  EXPECT_EQ(p.pos, 0u);
  ASSERT_TRUE(expect(p, TokenKind::Comma).has_value());
  ASSERT_TRUE(expect(p, TokenKind::RParen).has_value());
  r = expect(p, TokenKind::RParen);
  EXPECT_EQ(r.error(), "Expected RParen, but reached end of query");
  Parser q = parser_for("x");
  EXPECT_EQ(expected_token_error(q, Token::identifier("y")).error(),
            "Expected Identifier(\"y\"), found Identifier(\"x\")");
}

TEST(ParserShared, ExpectIdentifier) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the name, or "error: ..."
    // A rejected token is still consumed, so this is 1 after the errors for match and for the
    // comma; with no token left it stays 0.
    std::size_t pos_after;
  };
  const Case cases[] = {
      {"identifier", "n", "n", 1},
      {"name-set keyword keeps spelling", "Order", "Order", 1},
      {"true as name", "tRuE", "tRuE", 1},
      {"reserved keyword", "match",
       "error: Expected index variable, got MATCH \u2014 a reserved keyword; backtick it "
       "(`match`) to use it as a name",
       1},
      {"punctuation", ",", "error: Expected index variable, got ,", 1},
      {"end", "", "error: Expected index variable", 0},
      {"backticked keyword", "`MATCH`", "MATCH", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parser p = parser_for(c.text);
    auto r = expect_identifier(p, "index variable");
    EXPECT_EQ(r ? *r : "error: " + r.error(), c.expected);
    EXPECT_EQ(p.pos, c.pos_after);
  }
}

TEST(ParserShared, PlainIdentifierAndAlias) {
  Parser p = parser_for("n Order");
  EXPECT_EQ(*expect_plain_identifier(p), "n");
  // Order is refused here although expect_identifier takes it as a name. The failed call also
  // consumes it, as the end-of-input error of the next call shows.
  EXPECT_EQ(
      expect_plain_identifier(p).error(),
      "Expected identifier, got ORDER \u2014 a reserved keyword; backtick it (`order`) to use "
      "it as a name");
  EXPECT_EQ(expect_plain_identifier(p).error(), "Expected identifier, got end of input");

  // An alias may even be a reserved word such as match. The 5 is refused but consumed, so the last
  // call finds nothing and its message has no "got" part.
  Parser a = parser_for("match Order x 5");
  EXPECT_EQ(*parse_alias(a), "match");
  EXPECT_EQ(*parse_alias(a), "Order");
  EXPECT_EQ(*parse_alias(a), "x");
  EXPECT_EQ(parse_alias(a).error(), "Expected alias name after AS, got 5");
  EXPECT_EQ(parse_alias(a).error(), "Expected alias name after AS");
}

TEST(ParserShared, WordsAndParameters) {
  Parser p = parser_for("for FieldTerminator $lbl Person");
  EXPECT_TRUE(expect_keyword_in(p, "FOR", "index or constraint pattern").has_value());
  Parser other = parser_for("x");
  // A different word gives false without moving, so a caller can go on to try something else at
  // the same position.
  EXPECT_FALSE(accept_fieldterminator(other));
  EXPECT_EQ(other.pos, 0u);
  EXPECT_TRUE(accept_fieldterminator(p));
  auto param = expect_name_or_parameter(p, "label name after ':'");
  ASSERT_TRUE(param.has_value());
  // The text keeps the dollar sign, while param holds the bare name and stays empty for an
  // ordinary label.
  EXPECT_EQ(param->text, "$lbl");
  EXPECT_EQ(param->param, "lbl");
  auto name = expect_name_or_parameter(p, "label name after ':'");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->text, "Person");
  EXPECT_EQ(name->param, std::nullopt);
  EXPECT_EQ(expect_keyword_in(p, "FOR", "index or constraint pattern").error(),
            "Expected FOR in index or constraint pattern, got end of input");
  Parser q = parser_for("ON (n)");
  EXPECT_EQ(expect_keyword_in(q, "FOR", "index or constraint pattern").error(),
            "Expected FOR in index or constraint pattern, got ON");
  EXPECT_EQ(q.pos, 0u);
}

// Two words in a row are needed, with CSV matched regardless of letter case; LOAD at the end of
// the tokens is not enough.
TEST(ParserShared, LoadCsvHead) {
  EXPECT_TRUE(is_load_csv_head(parser_for("load Csv FROM")));
  EXPECT_FALSE(is_load_csv_head(parser_for("LOAD JSON")));
  EXPECT_FALSE(is_load_csv_head(parser_for("LOAD")));
}

TEST(ParserShared, Nesting) {
  Parser p;
  // Uses up the whole allowance, so the call after the loop is the first to be refused.
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) ASSERT_TRUE(enter_nesting(p).has_value());
  auto r = enter_nesting(p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "Expression nesting exceeds 512 levels; simplify the query. Long chains of OR'd "
            "equality tests are the usual cause and nest one level per term \u2014 rewrite `x = a "
            "OR x = b OR ...` as `x IN [a, b, ...]`, which nests one level however many values "
            "the list holds.");
}

TEST(QuoteNameIfNeeded, QuotesEveryNameThePatternLexerWouldSplit) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A name stays bare if it consists of ASCII letters, digits and underscores, has no leading
  // digit and is not true or false in some letter case. A backtick inside is doubled, so a`b
  // becomes `a``b`. The empty name is returned as it is.
  const Case cases[] = {
      {"plain", "name", "name"},
      {"underscore and digits", "_a1", "_a1"},
      {"empty", "", ""},
      {"space", "my name", "`my name`"},
      {"true any case", "True", "`True`"},
      {"false", "false", "`false`"},
      {"truer is plain", "truer", "truer"},
      {"backtick doubled", "a`b", "`a``b`"},
      {"dollar", "$x", "`$x`"},
      {"dash", "a-b", "`a-b`"},
      {"colon", "a:b", "`a:b`"},
      {"pipe", "a|b", "`a|b`"},
      {"brace", "a{", "`a{`"},
      {"comma", "a,b", "`a,b`"},
      {"star", "a*", "`a*`"},
      {"non-ascii letter",
       "Stra\xC3\x9F"
       "e",
       "`Stra\xC3\x9F"
       "e`"},
      {"leading digit", "1abc", "`1abc`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_name_if_needed(c.input), c.expected);
  }
  EXPECT_EQ(backtick_quote("a`b"), "`a``b`");
}

}  // namespace
}  // namespace parser_tests
}  // namespace tarnel::engine::cypher
