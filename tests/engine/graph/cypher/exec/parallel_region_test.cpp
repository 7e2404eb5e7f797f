/*
 * Checks how a parallel region stops and how the parallel row map reports through it. A region
 * keeps one message, recorded by a caller or by a check that finds the deadline passed or the
 * query cancelled, and later checks return that message. The map either gives the values in input
 * order or fails whole with one text. Some tests pass it an executor carrying the deadline, others
 * a region built by hand so that its late text can be told apart.
 */
#include "engine/graph/cypher/exec/parallel_region.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher {
namespace parallel_region_tests {
namespace {

// Already a second in the past, so a check that reads the clock fails without the test having to
// wait.
const Deadline kPassed = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
constexpr char kLate[] = "late";

DirGraph empty_graph() { return DirGraph(GraphBackend::memory(MemoryGraph{}), "", 0); }

std::vector<std::uint64_t> iota_items(std::size_t n) {
  std::vector<std::uint64_t> items(n);
  std::iota(items.begin(), items.end(), 0);
  return items;
}

// With no deadline and no cancel flag, the last check can fail only by returning the recorded
// message, which it does even at position 1, between two check points.
TEST(ParallelRegion, KeepsOnlyTheFirstMessage) {
  ParallelRegion region(Deadline::none(), std::nullopt, kLate);
  EXPECT_FALSE(region.stopped());
  EXPECT_EQ(region.message(), "parallel region failed");
  region.record_error("first");
  region.record_error("second");
  EXPECT_TRUE(region.stopped());
  EXPECT_EQ(region.message(), "first");
  EXPECT_EQ(region.check(1, CheckRule::Every4096th), "first");
}

TEST(ParallelRegion, ChecksTheClockOnlyAtItsCheckPoints) {
  struct Case {
    const char* name;
    CheckRule rule;
    std::uint64_t index;
    bool fails;
  };
  const std::vector<Case> cases{
      {"first position", CheckRule::Every4096th, 0, true},
      {"between check points", CheckRule::Every4096th, 4095, false},
      {"next check point", CheckRule::Every4096th, 4096, true},
      {"every item", CheckRule::EveryItem, 4095, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new region for each case: a stopped one returns its message at any index, which would hide
    // whether index 4095 reads the clock.
    ParallelRegion region(kPassed, std::nullopt, kLate);
    const auto message = region.check(c.index, c.rule);
    EXPECT_EQ(message.has_value(), c.fails);
    EXPECT_EQ(region.stopped(), c.fails);
    if (message) {
      EXPECT_EQ(*message, kLate);
    }
  }
}

TEST(ParallelRegion, ReportsTheTimeoutBeforeTheCancel) {
  CancelFlag flag;
  flag.cancel();
  ParallelRegion late_and_cancelled(kPassed, flag, kLate);
  EXPECT_EQ(late_and_cancelled.check(0, CheckRule::EveryItem), kLate);
  // An hour ahead, so that only the cancel can stop this region.
  ParallelRegion cancelled(Deadline::after(std::chrono::hours(1)), flag, kLate);
  EXPECT_EQ(cancelled.check(0, CheckRule::EveryItem), "Query cancelled");
  EXPECT_EQ(cancelled.message(), "Query cancelled");
}

TEST(ParMapRows, ReturnsValuesInInputOrder) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  // Each value equals its position, so finding 2 * i in slot i shows that no result landed in
  // another's place.
  auto items = iota_items(200'000);
  const auto doubled = par_map_rows(
      executor, std::span(items), CheckRule::Every4096th,
      [](std::uint64_t& item) -> Result<std::uint64_t, std::string> { return item * 2; });
  ASSERT_TRUE(doubled.has_value());
  ASSERT_EQ(doubled->size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ((*doubled)[i], 2 * i);
}

TEST(ParMapRows, FailsWholeWithTheFirstMessage) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  auto items = iota_items(50'000);
  struct Case {
    const char* name;
    Deadline deadline;
    std::uint64_t failing_item;
    bool throws;
    std::string expected;
  };
  // One item at most fails by itself in each case, so the expected text does not depend on which
  // worker runs first. Item 1,000,000 lies past the 50,000 items, leaving the deadline as the only
  // cause there.
  const std::vector<Case> cases{
      {"item error", Deadline::none(), 31'337, false, "item 31337 failed"},
      {"thrown exception", Deadline::none(), 777, true, "internal error: item 777 threw"},
      {"passed deadline", kPassed, 1'000'000, false, kQueryTimeoutText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherExecutor executor(graph, params, c.deadline);
    const auto result =
        par_map_rows(executor, std::span(items), CheckRule::Every4096th,
                     [&](std::uint64_t& item) -> Result<std::uint64_t, std::string> {
                       if (item == c.failing_item) {
                         if (c.throws) throw std::runtime_error("item 777 threw");
                         return std::unexpected("item " + std::to_string(item) + " failed");
                       }
                       return item;
                     });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(ParMapRows, EveryFailingItemOfALateRegionCarriesOneText) {
  ParallelRegion region(kPassed, std::nullopt, kLate);
  auto items = iota_items(3 * 4096);
  const auto result =
      par_map_rows(region, std::span(items), CheckRule::Every4096th,
                   [](std::uint64_t& item) -> Result<std::uint64_t, std::string> { return item; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kLate);
  // Position 5000 is no multiple of 4096, so its text comes from the message the region already
  // holds and not from the clock.
  for (const std::uint64_t index : {0ull, 4096ull, 5000ull}) {
    EXPECT_EQ(region.check(index, CheckRule::Every4096th), kLate);
  }
}

// The deadline has passed and the rule checks every item, yet with no items there is nothing to
// check and the map succeeds.
TEST(ParMapRows, AnEmptyInputGivesAnEmptyList) {
  ParallelRegion region(kPassed, std::nullopt, kLate);
  std::vector<std::uint64_t> none;
  const auto result =
      par_map_rows(region, std::span(none), CheckRule::EveryItem,
                   [](std::uint64_t& item) -> Result<std::uint64_t, std::string> { return item; });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

}  // namespace
}  // namespace parallel_region_tests
}  // namespace tarnel::engine::cypher
