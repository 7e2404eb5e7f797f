/*
 * Pins down the edit distance between two texts and the spelling hint chosen by such distances,
 * with one table of cases for each. The first table expects a number for a pair of texts, the
 * second a whole hint sentence for a word and its candidates. An empty hint means that no
 * candidate was close enough.
 */
#include "engine/graph/cypher/binder/closest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace closest_name_tests {
namespace {

TEST(OsaDistance, CountsEditsAndAdjacentSwapsOverCharacters) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t expected;
  };
  // The unrestricted distance for "ca" and "abc" would be 2: swap to "ac", then insert "b" between
  // the swapped pair. The restricted form may not edit inside that pair, so 3 is expected.
  const Case cases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"", "abc", 3},
      {"nmae", "name", 1},  // one transposition
      {"ca", "abc", 3},     // the restricted form: no edit of a transposed pair
      {"agee", "age", 1},
      {"kitten", "sitting", 3},
      {"é", "e", 1},  // one character, two bytes
      {"Persn", "Person", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(osa_distance(c.a, c.b), c.expected);
    // The distance must not depend on argument order, so each row also runs reversed: three
    // insertions one way are three deletions the other.
    EXPECT_EQ(osa_distance(c.b, c.a), c.expected);
  }
}

TEST(ClosestNameHint, FirstCandidateAtTheSmallestDistanceWithinTheThreshold) {
  struct Case {
    const char* name;
    std::string word;
    std::vector<std::string> candidates;
    std::string expected;
  };
  const Case cases[] = {
      {"typo", "nmae", {"age", "name"}, " Did you mean 'name'?"},
      {"none close", "zzzz", {"age", "name"}, ""},
      {"empty list", "name", {}, ""},
      {"equal candidate skipped", "age", {"age", "agx"}, " Did you mean 'agx'?"},
      {"first of equals wins", "ab", {"ac", "ad"}, " Did you mean 'ac'?"},
      {"a later strictly smaller distance wins",
       "abcdefgh",
       {"abcdefxx", "abcdefgx"},
       " Did you mean 'abcdefgx'?"},
      // Up to 5 characters one edit is allowed; 6 to 8 allow two; 9 to 11 three.
      {"short word, two edits", "abcde", {"abcxy"}, ""},
      {"six characters, two edits", "abcdef", {"abcdxy"}, " Did you mean 'abcdxy'?"},
      {"six characters, three edits", "abcdef", {"abcxyz"}, ""},
      {"nine characters, three edits", "abcdefghi", {"abcdefxyz"}, " Did you mean 'abcdefxyz'?"},
      {"threshold counts characters, not bytes", "ééé", {"éé"}, " Did you mean 'éé'?"},
      {"empty word", "", {"a", "ab"}, " Did you mean 'a'?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closest_name_hint(c.word, c.candidates), c.expected);
    // The views borrow the strings in c.candidates and copy no text. Both call forms must give the
    // same hint.
    std::vector<std::string_view> views(c.candidates.begin(), c.candidates.end());
    EXPECT_EQ(closest_name_hint(c.word, std::span<const std::string_view>(views)), c.expected);
  }
}

}  // namespace
}  // namespace closest_name_tests
}  // namespace tarnel::engine::cypher
