/*
 * Covers regular expression matching and the two levels at which compiled patterns are kept.
 * pattern_full_match serves the =~ operator and remembers patterns per thread; compile_regex and
 * compile_regex_shared draw on a cache for the whole process. Callers receive shared handles, so a
 * pattern stays usable after the cache has dropped it.
 */
#include "engine/graph/cypher/values/regex_cache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tarnel::engine::cypher {
namespace regex_cache_tests {
namespace {

std::string full_match(const Value& text, const Value& pattern) {
  const auto r = pattern_full_match(text, pattern);
  // The error must be handled first: r tells whether there is a result, and *r, the match itself,
  // may be read only if there is one.
  if (!r) return "error: " + r.error();
  return *r ? "true" : "false";
}

TEST(PatternFullMatch, MatchesTheWholeText) {
  struct Case {
    Value text;
    Value pattern;
    std::string want;
  };
  // The pattern must cover the text as a group. If anchors were put around a|ab without grouping,
  // they would bind to one branch each and "xab" would match through its ending. An operand that
  // is not a string gives false, not an error.
  const Case cases[] = {
      {Value::string("abc"), Value::string("b"), "false"},
      {Value::string("abc"), Value::string(".*b.*"), "true"},
      {Value::string(""), Value::string(""), "true"},
      {Value::string("ab"), Value::string("a|ab"), "true"},
      {Value::string("xab"), Value::string("a|ab"), "false"},
      {Value::string("ABC"), Value::string("(?i)abc"), "true"},
      {Value::int64(1), Value::string("1"), "false"},
      {Value::string("a"), Value::int64(1), "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.kind() == ValueKind::String ? c.pattern.as_string() : "1"));
    EXPECT_EQ(full_match(c.text, c.pattern), c.want);
  }
}

TEST(PatternFullMatch, DescribesABadPatternOnTheUsersText) {
  // Matching wraps the pattern in anchors before compiling it, yet the message quotes the pattern
  // as the user typed it.
  EXPECT_EQ(full_match(Value::string("a"), Value::string("[")),
            "error: Invalid regular expression '[': missing ]: [");
  EXPECT_EQ(full_match(Value::string("a"), Value::string("a(b")),
            "error: Invalid regular expression 'a(b': missing ): a(b");
}

TEST(CompileRegex, RefusesAProgramBeyondTheSizeLimit) {
  // Each half repeats the class of all Unicode letters 1000 times, so a short and valid text
  // expands into a huge program. The failure is therefore about size and not syntax.
  const auto r = compile_regex("\\pL{1000}\\pL{1000}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "pattern too large - compile failed");
}

TEST(CompileRegex, SharesOneCompiledPatternPerText) {
  const auto a = compile_regex("shared-[0-9]+");
  const auto b = compile_regex_shared("shared-[0-9]+");
  ASSERT_TRUE(a && b);
  // Equal addresses show that both functions return the same compiled object, not two equal ones.
  EXPECT_EQ(a->get(), b->get());
  EXPECT_TRUE(regex_partial_match(*a, "x shared-42 y"));
}

TEST(CompileRegex, TheHundredTwentyNinthTextEvictsTheFirst) {
  // The test thread's own =~ list keeps the first pattern while the process cache drops it.
  ASSERT_EQ(full_match(Value::string("first"), Value::string("fir.t")), "true");
  // This is the anchored text that matching "fir.t" compiles, so the lookup concerns the same
  // cache entry.
  const auto first = compile_regex("^(?:fir.t)$");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(compile_regex("^(?:fir.t)$")->get(), first->get());
  // The 128 distinct texts fill the process cache and push out the older entry.
  for (int n = 0; n < 128; ++n) ASSERT_TRUE(compile_regex(fmt::format("evict-{}", n)));
  const auto again = compile_regex("^(?:fir.t)$");
  ASSERT_TRUE(again.has_value());
  // The first handle is still held, so its memory cannot be reused. Without that, a new pattern
  // could land at the old address and the comparison would prove nothing.
  EXPECT_NE(again->get(), first->get());
  EXPECT_TRUE(regex_partial_match(*first, "first"));
  EXPECT_EQ(full_match(Value::string("first"), Value::string("fir.t")), "true");
}

TEST(PatternFullMatch, ThreadsKeepTheirOwnLists) {
  std::string on_thread;
  std::thread worker([&] {
    for (int n = 0; n < 9; ++n) {
      // This match succeeds in each round, while the next one succeeds only for n = 1, where the
      // pattern is "t1". The second round thus adds "truetrue" and the other eight "truefalse".
      on_thread += full_match(Value::string(fmt::format("t{}", n)), Value::string("t[0-9]"));
      on_thread += full_match(Value::string("t1"), Value::string(fmt::format("t{}", n)));
    }
  });
  // The worker writes to on_thread without a lock, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(on_thread,
            "truefalsetruetruetruefalsetruefalsetruefalsetruefalsetruefalsetruefalsetruefalse");
}

}  // namespace
}  // namespace regex_cache_tests
}  // namespace tarnel::engine::cypher
