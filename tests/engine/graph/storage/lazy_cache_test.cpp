/*
 * Checks which value survives when a key is inserted twice, and that a failed build leaves no
 * entry behind. `insert` returns the value the cache holds afterwards, which under KeepFirst may
 * not be the one passed in.
 */
#include "engine/graph/storage/lazy_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/result.h"

namespace tarnel::engine {
namespace lazy_cache_tests {
namespace {

TEST(LazyCache, RacePolicyDecidesWhichInsertStays) {
  LazyCache<int, std::string, CacheRace::KeepFirst> keep;
  keep.insert(1, std::make_shared<const std::string>("first"));
  EXPECT_EQ(*keep.insert(1, std::make_shared<const std::string>("second")), "first");
  EXPECT_EQ(*keep.find(1), "first");

  LazyCache<int, std::string, CacheRace::TakeLast> take;
  take.insert(1, std::make_shared<const std::string>("first"));
  EXPECT_EQ(*take.insert(1, std::make_shared<const std::string>("second")), "second");
  EXPECT_EQ(*take.find(1), "second");
}

TEST(LazyCache, FailedBuildCachesNothingAndCopiesStartEmpty) {
  LazyCache<int, std::string> cache;
  int builds = 0;
  auto failing = [&]() -> Result<std::shared_ptr<const std::string>, std::string> {
    ++builds;
    return std::unexpected(std::string("Query timed out"));
  };
  EXPECT_FALSE(cache.get_or_build(7, failing).has_value());
  EXPECT_EQ(cache.size(), 0u);
  auto ok = [&] {
    ++builds;
    return std::optional(std::make_shared<const std::string>("v"));
  };
  // The first dereference opens the returned wrapper, the second the shared pointer inside it.
  EXPECT_EQ(**cache.get_or_build(7, ok), "v");
  EXPECT_EQ(**cache.get_or_build(7, ok), "v");
  // Three lookups made two builds: one failed, one succeeded, and the last was answered from the
  // cache.
  EXPECT_EQ(builds, 2);
  const LazyCache<int, std::string> copy = cache;
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace lazy_cache_tests
}  // namespace tarnel::engine
