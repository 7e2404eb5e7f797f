/*
 * Tests the cache that keeps parsed queries by their text: what counts as a hit, which entry
 * leaves when it is full, and what callers and other threads may rely on. Most tests use
 * CountingCache, whose call count tells a hit from a fresh parse. The others call the key function
 * directly, block a parser on purpose, or use the process-wide cache.
 */
#include "engine/graph/cypher/parser/parse_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engine/base/siphash.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace parse_cache_tests {
namespace {

// A cache whose parser counts its calls.
struct CountingCache {
  std::atomic<int> calls{0};
  // The lambda holds a pointer to this object, so the counter must stay at the same address for as
  // long as the cache can parse.
  ParseCache cache{[this](std::string_view text) {
    ++calls;
    return tokenize_and_parse(text);
  }};
};

std::string text_for(int i) { return "RETURN " + std::to_string(i); }

TEST(ParseCache, SecondParseIsServedFromTheCache) {
  CountingCache c;
  auto first = c.cache.parse("MATCH (n) RETURN n");
  auto second = c.cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(debug_string(*first), debug_string(*second));
}

// The text is not normalised before lookup, so even a second space costs another parse and another
// entry.
TEST(ParseCache, CaseAndWhitespaceMakeDifferentEntries) {
  CountingCache c;
  ASSERT_TRUE(c.cache.parse("RETURN 1").has_value());
  ASSERT_TRUE(c.cache.parse("return 1").has_value());
  ASSERT_TRUE(c.cache.parse("RETURN  1").has_value());
  EXPECT_EQ(c.calls, 3);
  EXPECT_EQ(c.cache.size(), 3u);
}

TEST(ParseCache, EvictsOldestFirst) {
  CountingCache c;
  // Texts 0 to 256 are one more than the cache holds, so exactly the first is pushed out.
  for (int i = 0; i < 257; ++i) ASSERT_TRUE(c.cache.parse(text_for(i)).has_value());
  EXPECT_EQ(c.cache.size(), ParseCache::kCapacity);
  EXPECT_FALSE(c.cache.contains(text_for(0)));
  EXPECT_TRUE(c.cache.contains(text_for(1)));
  const int before = c.calls;
  ASSERT_TRUE(c.cache.parse(text_for(1)).has_value());
  EXPECT_EQ(c.calls, before);  // still cached
  // This must come after the lookup of text 1: storing text 0 again in a full cache evicts the
  // oldest entry, which is now text 1.
  ASSERT_TRUE(c.cache.parse(text_for(0)).has_value());
  EXPECT_EQ(c.calls, before + 1);  // parsed again
}

TEST(ParseCache, HitsDoNotProtectAnEntry) {
  CountingCache c;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(c.cache.parse(text_for(i)).has_value());
  for (int k = 0; k < 10; ++k) ASSERT_TRUE(c.cache.parse(text_for(0)).has_value());
  // Ten hits on text 0 have not moved it, so this insert evicts it. Under least-recently-used
  // order, text 1 would have gone instead.
  ASSERT_TRUE(c.cache.parse(text_for(1000)).has_value());
  EXPECT_FALSE(c.cache.contains(text_for(0)));
  EXPECT_TRUE(c.cache.contains(text_for(1)));
}

TEST(ParseCache, FailuresAreNeverCached) {
  CountingCache c;
  auto a = c.cache.parse("RETURN )");
  auto b = c.cache.parse("RETURN )");
  ASSERT_FALSE(a.has_value());
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(fmt_engine_error(a.error()), fmt_engine_error(b.error()));
  EXPECT_EQ(c.calls, 2);
  EXPECT_EQ(c.cache.size(), 0u);
}

TEST(ParseCache, CallersOwnTheirCopies) {
  CountingCache c;
  auto first = c.cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(first.has_value());
  const std::string rendered = debug_string(*first);
  // Changing the returned query must not reach the stored one, so the expected text was rendered
  // before this point.
  first->clauses.clear();
  first->explain = true;
  auto second = c.cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(debug_string(*second), rendered);
}

TEST(ParseCache, KeyAppendsTerminatorByte) {
  // The extra byte is added even if the text already ends in it, so these hash one and two 0xFF
  // bytes after the "a".
  EXPECT_NE(parse_cache_key("a"), parse_cache_key("a\xFF"));
  EXPECT_EQ(parse_cache_key("RETURN 1"), parse_cache_key(std::string("RETURN 1")));
  SipHasher13 h(0, 0);
  h.write(std::string_view("RETURN 1\xFF"));
  EXPECT_EQ(parse_cache_key("RETURN 1"), h.finish());
}

// While one thread parses, another can look up, parse and insert: no lock is held across a parse.
TEST(ParseCache, NoLockIsHeldWhileParsing) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  ParseCache cache([&](std::string_view text) {
    if (text == "RETURN 1") {
      started.set_value();
      released.wait();
    }
    return tokenize_and_parse(text);
  });
  std::thread slow([&] { EXPECT_TRUE(cache.parse("RETURN 1").has_value()); });
  // Waits until the slow thread is inside its parser; otherwise the second parse could finish
  // before there was anything to block it.
  started.get_future().wait();
  auto other = std::async(std::launch::async, [&] { return cache.parse("RETURN 2").has_value(); });
  // The time limit turns a held lock into a failed check instead of a hang. The result is only
  // stored here, because the slow parser must be released and joined first.
  const bool finished = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  slow.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(other.get());
  EXPECT_EQ(cache.size(), 2u);
}

// This cache outlives the test and may hold other entries, so the test looks for its own text and
// does not check the size.
TEST(ParseCache, ProcessWideEntry) {
  auto a = parse_cached("MATCH (n:Person) RETURN n.name");
  auto b = parse_cached("MATCH (n:Person) RETURN n.name");
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(debug_string(*a), debug_string(*b));
  EXPECT_TRUE(init_parse_cache().contains("MATCH (n:Person) RETURN n.name"));
  EXPECT_FALSE(parse_cached("").has_value());
}

}  // namespace
}  // namespace parse_cache_tests
}  // namespace tarnel::engine::cypher
