/*
 * Checks how text is cut into lower-cased tokens and when a token needs its own copy of the text.
 * tokens_of drives the analyzer to the end of a string, and the tests compare the texts and copy
 * flags it collects. The last test calls the analyzer directly to see where a token points.
 */
#include "engine/graph/indexes/text_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine {
namespace text_analyzer_tests {
namespace {

struct Tokens {
  std::vector<std::string> texts;
  std::vector<bool> copied;
};

// The analyzer keeps its place in position, which it advances on each call, so the loop passes the
// same variable until no token comes back. The check after the loop requires that trailing
// separators are consumed too, even when the text holds no token at all.
Tokens tokens_of(std::string_view text) {
  Tokens out;
  std::size_t position = 0;
  while (const auto token = text_analyzer_tokens(text, position)) {
    out.texts.emplace_back(token->text());
    // A filled lowered means the token carries its own lower-cased text.
    out.copied.push_back(token->lowered.has_value());
  }
  EXPECT_EQ(position, text.size());
  return out;
}

TEST(TextAnalyzer, SplitsOnEverythingButLettersAndNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"punctuation and an apostrophe",
       "Hello, World! it's 42",
       {"hello", "world", "it", "s", "42"}},
      {"underscore and hyphen", "foo_bar-baz", {"foo", "bar", "baz"}},
      {"a superscript digit is numeric", "x\u00b2", {"x\u00b2"}},
      {"full lower case of a capital with an accent", "\u00c9COLE", {"\u00e9cole"}},
      {"capital sigma becomes small sigma everywhere",
       "\u03a3\u039f\u03a3",
       {"\u03c3\u03bf\u03c3"}},
      {"capital dotted I maps to two characters", "\u0130x", {"i\u0307x"}},
      {"roman numeral (Nl) and vulgar fraction (No)", "\u2163 \u00bd", {"\u2173", "\u00bd"}},
      {"symbols and emoji separate", "a+b\u00a9c\U0001F600d", {"a", "b", "c", "d"}},
      {"a non-alphabetic combining mark separates", "e\u0301t", {"e", "t"}},
      {"ideographs and Arabic digits",
       "\u6f22\u5b57 \u0663\u0664",
       {"\u6f22\u5b57", "\u0663\u0664"}},
      {"invalid bytes separate",
       std::string("ab\xff\xfe"
                   "cd"),
       {"ab", "cd"}},
      {"only punctuation", "...!?", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens_of(c.text).texts, c.expected);
  }
}

TEST(TextAnalyzer, CopiesOnlyTokensThatLowerCasingChanges) {
  const Tokens t = tokens_of("plain Mixed \u00e9t\u00e9 \u00c9t\u00e9 42");
  EXPECT_EQ(t.texts,
            (std::vector<std::string>{"plain", "mixed", "\u00e9t\u00e9", "\u00e9t\u00e9", "42"}));
  // Only "Mixed" and the word with the capital accented letter change. The accented word that is
  // already in lower case is not copied, so being outside ASCII is no reason for a copy.
  EXPECT_EQ(t.copied, (std::vector<bool>{false, true, false, true, false}));
}

TEST(TextAnalyzer, ViewsTokensInTheAnalysedText) {
  const std::string text = "  one two";
  std::size_t position = 0;
  const auto first = text_analyzer_tokens(text, position);
  ASSERT_TRUE(first.has_value());
  // The two leading spaces put "one" at offset 2. The scan stops right behind it, at 2 + 3 = 5,
  // before the next space.
  EXPECT_EQ(first->source.data(), text.data() + 2);
  EXPECT_EQ(position, 5u);
}

}  // namespace
}  // namespace text_analyzer_tests
}  // namespace tarnel::engine
