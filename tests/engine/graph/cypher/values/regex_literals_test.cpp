/*
 * Checks the literal text that can be read off a regex pattern without running it, and the quick
 * test that uses it to turn texts away before a real match. regex_required_literals gives a prefix
 * and a longest required run, and regex_literals_admit holds a text against both. The first test
 * pins the extraction pattern by pattern, the second compares the quick test with the compiled
 * regex over a grid of patterns and texts, and the last feeds it literals made by hand. An empty
 * literal asks nothing of a text.
 */
#include "engine/graph/cypher/values/regex_literals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/values/regex_cache.h"

namespace tarnel::engine::cypher {
namespace regex_literals_tests {
namespace {

TEST(RegexRequiredLiterals, FindsThePrefixAndTheLongestRun) {
  struct Case {
    const char* pattern;
    const char* prefix;
    const char* required;
  };
  // A quantifier binds to one character only, so "abc?d" keeps "ab" and "caf\xC3\xA9*s" drops both
  // bytes of the starred character, not just the last. In "ab+cde" the b is certain but may
  // repeat, so the run ends after it and "cde" is the longer one. Runs of equal length go to the
  // earlier: "ab*c" gives "a", not "c". Top-level alternation, inline flags, \Q, \x, \p and
  // unbalanced brackets give two empty literals, even where plain letters follow.
  const std::vector<Case> cases{
      {"lib.*-dev", "lib", "-dev"},
      {"python3-.*", "python3-", "python3-"},
      {".*@lists\\..*", "", "@lists."},
      {"[0-9]+:.*", "", ":"},
      {"ab*c", "a", "a"},
      {"abc?d", "ab", "ab"},
      {"ab+cde", "ab", "cde"},
      {"a{2}bc", "", "bc"},
      {"x(ab|cd)yz", "x", "yz"},
      {"caf\xC3\xA9*s", "caf", "caf"},
      {"\xC3\xA9t\xC3\xA9.*", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\\d+-rc\\d", "", "-rc"},
      {"[]a]bc", "", "bc"},
      {"a\\.b", "a.b", "a.b"},
      {"ab|cd", "", ""},
      {"(?i)abc", "", ""},
      {"a(?i)bc", "", ""},
      {"\\Qa.b\\E", "", ""},
      {"\\x41bc", "", ""},
      {"\\p{Greek}abc", "", ""},
      {"[abc", "", ""},
      {"(abc", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const RegexLiterals literals = regex_required_literals(c.pattern);
    EXPECT_EQ(literals.prefix, c.prefix);
    EXPECT_EQ(literals.required, c.required);
  }
}

// The literals never turn away a text the pattern matches as a whole, and they do turn away
// texts that lack them.
TEST(RegexRequiredLiterals, NeverRejectAWholeMatch) {
  // These patterns all have to compile, so the malformed ones of the table above have no place
  // here.
  const std::vector<std::string> patterns{
      "lib.*-dev",     ".*@lists\\..*", "[0-9]+:.*", "ab*c",
      "abc?d",         "ab+cde",        "a{2}bc",    "x(ab|cd)yz",
      "caf\xC3\xA9*s", "\\d+-rc\\d",    "[]a]bc",    "a\\.b",
      "ab|cd",         "(?i)ABC",       "a*",        "a+?b",
      ".*perl.*",      "\xC3\xA9.*",    "a\\*b",     "[^x]y",
      "x{0,1}yz",      "a\\b.*",        "a$",        "^ab"};
  // A pattern that yields a literal needs at least one text here that lacks it, or the count at
  // the end of its round fails. Keep that in mind when removing texts.
  const std::vector<std::string> texts{"",
                                       "lib-dev",
                                       "libfoo-dev",
                                       "libfoo-dev-x",
                                       "x@lists.debian.org",
                                       "1:2.0",
                                       "ac",
                                       "abbbc",
                                       "abd",
                                       "abcd",
                                       "abcde",
                                       "abbcde",
                                       "aabc",
                                       "bc",
                                       "xabyz",
                                       "xcdyz",
                                       "xyz",
                                       "cafs",
                                       "caf\xC3\xA9s",
                                       "caf\xC3\xA9\xC3\xA9s",
                                       "12-rc3",
                                       "]bc",
                                       "abc",
                                       "a.b",
                                       "a-b",
                                       "cd",
                                       "ab",
                                       "aaa",
                                       "aab",
                                       "libperl5",
                                       "\xC3\xA9t\xC3\xA9",
                                       "a*b",
                                       "zy",
                                       "yz",
                                       "a",
                                       "a x"};
  for (const std::string& pattern : patterns) {
    // The assertion ends the test on a pattern that does not compile, since the loop below
    // dereferences the result.
    const auto compiled = compile_full_match(pattern);
    ASSERT_TRUE(compiled.has_value()) << pattern;
    const RegexLiterals literals = regex_required_literals(pattern);
    int turned_away = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(pattern + " / " + text);
      const bool admitted = regex_literals_admit(literals, text);
      // Only this direction is required. An admitted text may still fail to match: "libfoo-dev-x"
      // has the prefix "lib" and contains "-dev", yet "lib.*-dev" does not match it as a whole.
      if (regex_partial_match(*compiled, text)) {
        EXPECT_TRUE(admitted);
      }
      turned_away += admitted ? 0 : 1;
    }
    // Patterns such as "ab|cd" and "a*" have no literal to filter by, so they may admit every
    // text.
    if (!literals.prefix.empty() || !literals.required.empty()) {
      EXPECT_GT(turned_away, 0) << pattern;
    }
  }
}

// The prefix must stand at the start, while the required run may stand anywhere. "xlib-dev"
// contains "-dev" but starts wrongly, and "libx-de" starts well but lacks the run. Default
// literals admit even the empty text.
TEST(RegexRequiredLiterals, AdmitTestsBothTexts) {
  const RegexLiterals literals{"lib", "-dev"};
  EXPECT_TRUE(regex_literals_admit(literals, "libx-dev"));
  EXPECT_FALSE(regex_literals_admit(literals, "xlib-dev"));
  EXPECT_FALSE(regex_literals_admit(literals, "libx-de"));
  EXPECT_TRUE(regex_literals_admit(RegexLiterals{}, ""));
}

}  // namespace
}  // namespace regex_literals_tests
}  // namespace tarnel::engine::cypher
