/*
 * Walks a text one UTF-8 character at a time and checks the bytes of each, including malformed
 * input.
 */
#include "engine/datatypes/single_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine {
namespace single_characters_tests {
namespace {

// Collects the characters until next() gives none, then calls it once more, since an ended walk
// must stay ended.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  SingleCharacters walk(text);
  while (auto c = walk.next()) {
    EXPECT_EQ(c->kind(), ValueKind::String);
    out.emplace_back(c->as_string());
  }
  EXPECT_FALSE(walk.next().has_value());  // stays ended
  return out;
}

TEST(SingleCharacters, YieldsEachCharactersBytes) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    V expected;
  };
  // The NUL row passes a length because a C string would stop at the NUL. "\x80" and "a" are
  // separate literals because a hex escape would swallow the a.
  const Case cases[] = {
      {"empty", "", {}},
      {"ASCII then two-byte", "a\xC3\xA9", {"a", "\xC3\xA9"}},
      {"three- and four-byte",
       "\xE2\x82\xAC\xF0\x9F\x98\x80z",
       {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"}},
      {"a NUL is a character", std::string("x\0y", 3), {"x", std::string(1, '\0'), "y"}},
      // Never past the end, whatever the bytes: a lone continuation byte and a cut sequence.
      {"stray continuation byte",
       "\x80"
       "a",
       {"\x80", "a"}},
      {"sequence cut by the end", "a\xE2\x82", {"a", "\xE2\x82"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(characters(c.text), c.expected);
  }
}

}  // namespace
}  // namespace single_characters_tests
}  // namespace tarnel::engine
