/*
 * Exercises the plan cache, whose entries are stored under a PlanCacheKey together with the query
 * text and come back only when both agree. The plans are empty queries carrying one optimizer tag,
 * so the tag read from a hit tells which insert it came from. Capacity cases insert 513 different
 * texts and look at what happened to the oldest one. The rest cover the hash functions, shared
 * ownership of plans and use from several threads.
 */
#include "engine/graph/cypher/optimizer/plan_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine::cypher {
namespace plan_cache_tests {
namespace {

SharedPlan plan_with_tag(std::string tag) {
  CypherQuery q;
  q.optimizer_tags.push_back(std::move(tag));
  return std::make_shared<const CypherQuery>(std::move(q));
}

SharedWarnings warnings(std::vector<std::string> texts) {
  return std::make_shared<const std::vector<std::string>>(std::move(texts));
}

// Leaves the other key parts at fixed values, so two keys from here differ only by graph and text
// hash.
PlanCacheKey key_for(std::string_view text, std::uint64_t graph = 1) {
  return PlanCacheKey{graph, 0, false, false, hash_query_text(text)};
}

// A miss becomes a text that no test uses as a tag, so hits and misses can be compared the same
// way. front() needs at least one tag, which plan_with_tag supplies.
std::string tag_of(const std::optional<CachedPlan>& hit) {
  return hit ? hit->plan->optimizer_tags.front() : "<miss>";
}

TEST(HashQueryText, IsZeroKeySipHashOverTheTextAndOneFfByte) {
  EXPECT_EQ(hash_query_text(""), 0x30406ea523c53defULL);
  // A trailing space counts: the text is hashed without trimming.
  EXPECT_NE(hash_query_text("RETURN 1"), hash_query_text("RETURN 1 "));
}

TEST(PlanCacheKeyHash, EveryDrawHasFreshRandomKeys) {
  const PlanCacheKeyHash a = random_plan_cache_hash();
  const PlanCacheKeyHash b = random_plan_cache_hash();
  // Equal 128-bit draws or zero keys would mean the keys are not random.
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
  EXPECT_FALSE(a.k0 == 0 && a.k1 == 0);
  EXPECT_FALSE(b.k0 == 0 && b.k1 == 0);
  // Different keys spread one key differently.
  const PlanCacheKey key{1, 2, true, false, hash_query_text("RETURN 1")};
  EXPECT_NE(a(key), b(key));
  // Keys stay fixed once drawn; a hash table could not find its own entries otherwise.
  EXPECT_EQ(a(key), a(key));
}

TEST(PlanCache, EvictsTheOldestInsertOnceFull) {
  PlanCache cache;
  EXPECT_FALSE(cache.lookup(key_for("RETURN 0"), "RETURN 0"));  // empty cache
  // Runs 0 to 512 inclusive, 513 inserts, one more than fits: "RETURN 0" goes and "RETURN 1"
  // becomes the oldest survivor.
  for (int i = 0; i <= 512; ++i) {
    const std::string text = "RETURN " + std::to_string(i);
    cache.insert(key_for(text), text, {plan_with_tag(text), warnings({})});
  }
  EXPECT_EQ(cache.size(), PlanCache::kCapacity);
  EXPECT_EQ(tag_of(cache.lookup(key_for("RETURN 0"), "RETURN 0")), "<miss>");
  EXPECT_EQ(tag_of(cache.lookup(key_for("RETURN 1"), "RETURN 1")), "RETURN 1");
  EXPECT_EQ(tag_of(cache.lookup(key_for("RETURN 512"), "RETURN 512")), "RETURN 512");
}

TEST(PlanCache, ARepeatedKeyKeepsTheFirstPlanAndItsPlace) {
  PlanCache cache;
  cache.insert(key_for("RETURN 0"), "RETURN 0", {plan_with_tag("first"), warnings({"w"})});
  // These 511 inserts and the one above fill the cache exactly, so nothing has been evicted when
  // "RETURN 0" is inserted again.
  for (int i = 1; i < 512; ++i) {
    const std::string text = "RETURN " + std::to_string(i);
    cache.insert(key_for(text), text, {plan_with_tag(text), warnings({})});
  }
  // Re-inserting the oldest key neither replaces it nor makes it young again.
  cache.insert(key_for("RETURN 0"), "RETURN 0", {plan_with_tag("second"), warnings({})});
  const auto hit = cache.lookup(key_for("RETURN 0"), "RETURN 0");
  EXPECT_EQ(tag_of(hit), "first");
  EXPECT_EQ(*hit->warnings, std::vector<std::string>{"w"});
  // The 513th distinct key pushes out "RETURN 0" although it was just inserted again and looked
  // up: age counts from the first insert, not from the last use.
  cache.insert(key_for("RETURN 512"), "RETURN 512", {plan_with_tag("new"), warnings({})});
  EXPECT_EQ(tag_of(cache.lookup(key_for("RETURN 0"), "RETURN 0")), "<miss>");
}

TEST(PlanCache, EveryKeyPartSeparatesEntries) {
  PlanCache cache;
  const std::string text = "MATCH (n) RETURN n";
  const std::uint64_t h = hash_query_text(text);
  // Each later key differs from the first in exactly one part, and all share one text, so only the
  // key can tell the entries apart.
  const std::vector<PlanCacheKey> keys = {
      {1, 0, false, false, h},  // graph G
      {2, 0, false, false, h},  // graph H
      {1, 0, false, true, h},   // G, lazy return
      {1, 0, true, false, h},   // G, locked
      {1, 1, false, false, h},  // G after a change
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    cache.insert(keys[i], text, {plan_with_tag(std::to_string(i)), warnings({})});
  }
  EXPECT_EQ(cache.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(tag_of(cache.lookup(keys[i], text)), std::to_string(i));
  }
}

TEST(PlanCache, AKeyWhoseTextDiffersIsAMissNotAnotherQuerysPlan) {
  // Two texts made to share one hash must not share a plan.
  PlanCache cache;
  const PlanCacheKey shared_key{1, 0, false, false, 42};
  cache.insert(shared_key, "MATCH (a) RETURN a", {plan_with_tag("a"), warnings({})});
  EXPECT_EQ(tag_of(cache.lookup(shared_key, "MATCH (b) RETURN b")), "<miss>");
  // An insert under an occupied key is dropped even when its text differs, so "b" is not cached
  // while "a" holds the key.
  cache.insert(shared_key, "MATCH (b) RETURN b", {plan_with_tag("b"), warnings({})});
  EXPECT_EQ(tag_of(cache.lookup(shared_key, "MATCH (a) RETURN a")), "a");
  EXPECT_EQ(cache.size(), 1U);
}

TEST(PlanCache, AnEvictedPlanStaysAliveForItsHolder) {
  PlanCache cache;
  cache.insert(key_for("RETURN 0"), "RETURN 0", {plan_with_tag("held"), warnings({})});
  const auto held = cache.lookup(key_for("RETURN 0"), "RETURN 0");
  for (int i = 1; i <= 512; ++i) {
    const std::string text = "RETURN " + std::to_string(i);
    cache.insert(key_for(text), text, {plan_with_tag(text), warnings({})});
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(held->plan->optimizer_tags.front(), "held");
  // A count of one shows that the cache gave up its reference on eviction and the holder is the
  // sole owner.
  EXPECT_EQ(held->plan.use_count(), 1);
}

TEST(PlanCache, ConcurrentInsertsAndLookupsKeepOrderAndEntriesInStep) {
  PlanCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 600; ++i) {
        // The threads use separate ranges (0-599, 1000-1599 and so on), giving 2400 distinct keys,
        // so evictions happen while other threads insert and look up.
        const std::string text = "RETURN " + std::to_string(t * 1000 + i);
        cache.insert(key_for(text), text, {plan_with_tag(text), warnings({})});
        (void)cache.lookup(key_for(text), text);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(cache.size(), PlanCache::kCapacity);
}

}  // namespace
}  // namespace plan_cache_tests
}  // namespace tarnel::engine::cypher
