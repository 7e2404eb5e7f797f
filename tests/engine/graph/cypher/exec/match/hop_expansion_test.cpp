/*
 * Drives the region runners with cheap per-pair functions, so that the tests bear on how the work
 * is combined, bounded and stopped. The expansion joins the pairs' lists in pair order, and the
 * count adds up their numbers; both pair partial matches with frontier nodes by position and
 * return a text on failure. The block takes an index range instead and returns one list per
 * leading pair. The limits carry the deadline, the cancel flag and the ceiling.
 */
#include "engine/graph/cypher/exec/match/hop_expansion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher {
namespace hop_expansion_tests {
namespace {

using Pairs = ExtendedMatches<int>;

// A stand-in for the matcher's per-pair work: partial match m reached from s extends to m % 4
// matches (m * 10 + k, s + k).
Result<Pairs, std::string> fan_out(const int& m, std::uint32_t s) {
  // For m = 7 and s = 21 the list is (70, 21), (71, 22), (72, 23). Every fourth m gives an empty
  // list, and since k stays below 10, dividing the first value by 10 recovers m.
  Pairs out;
  for (int k = 0; k < m % 4; ++k) out.emplace_back(m * 10 + k, s + static_cast<std::uint32_t>(k));
  return out;
}

TEST(HopExpansion, ConcatenatesThePairsListsInPairOrder) {
  std::vector<int> partials;
  std::vector<std::uint32_t> frontiers;
  Pairs expected;
  for (int m = 0; m < 20'000; ++m) {
    partials.push_back(m);
    frontiers.push_back(static_cast<std::uint32_t>(m) * 3);
    auto part = fan_out(m, static_cast<std::uint32_t>(m) * 3);
    expected.insert(expected.end(), part->begin(), part->end());
  }
  frontiers.pop_back();  // the shorter list bounds the work
  const int last = partials.back();
  // The last partial is 19,999, whose 3 matches start at 199,990; taking them out leaves 29,997 of
  // 30,000.
  std::erase_if(expected, [&](const auto& e) { return e.first / 10 == last; });
  const auto result = run_hop_expansion(HopRegionLimits{}, std::span<const int>(partials),
                                        std::span<const std::uint32_t>(frontiers), fan_out);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, expected);
}

TEST(HopExpansion, OneFailingPairFailsTheRegion) {
  // 5 % 4 = 1, so a pair that succeeds gives one match. Only one frontier is 6,001, so the
  // expected message does not depend on the order in which pairs run.
  std::vector<int> partials(10'000, 5);
  std::vector<std::uint32_t> frontiers(10'000);
  for (std::uint32_t i = 0; i < frontiers.size(); ++i) frontiers[i] = i;
  const auto result = run_hop_expansion(
      HopRegionLimits{}, std::span<const int>(partials), std::span<const std::uint32_t>(frontiers),
      [](const int& m, std::uint32_t s) -> Result<Pairs, std::string> {
        if (s == 6'001) return std::unexpected(std::string("matcher failed at 6001"));
        return fan_out(m, s);
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "matcher failed at 6001");
}

TEST(HopExpansion, StopsAtTheCeilingOnlyWhenOneIsGiven) {
  const std::vector<int> partials{0};
  const std::vector<std::uint32_t> frontiers{0};
  // One pair yields 300 matches at once, so the ceiling of 100 is passed within a single list, and
  // the error names the full 300.
  const auto three_hundred = [](const int&, std::uint32_t) -> Result<Pairs, std::string> {
    return Pairs(300, {1, 2});
  };
  HopRegionLimits limits;
  limits.ceiling = MaterializationCeiling{"MATCH join", 100};
  const auto capped =
      run_hop_expansion(limits, std::span(partials), std::span(frontiers), three_hundred);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(),
            format_materialization_ceiling_error(MaterializationCeiling{"MATCH join", 100}, 300));
  // The comparison with the formatter would still hold if its wording changed, so this part of the
  // text is fixed here too.
  EXPECT_NE(capped.error().find("Query materialized 300 rows while executing MATCH join, "
                                "exceeding the safety ceiling of 100 rows"),
            std::string::npos);

  const auto free = run_hop_expansion(HopRegionLimits{}, std::span(partials), std::span(frontiers),
                                      three_hundred);
  ASSERT_TRUE(free.has_value());
  EXPECT_EQ(free->size(), 300u);
}

TEST(HopExpansion, NoticesAPassedDeadlineAtTheNextPair) {
  const std::vector<int> partials{1, 2, 3};
  const std::vector<std::uint32_t> frontiers{1, 2, 3};
  HopRegionLimits limits;
  limits.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  // Both stops are set and the deadline's text is the one expected; the cancel is reported only
  // after the deadline is cleared below. The optional needs a value before the flag in it can be
  // raised.
  limits.cancel = CancelFlag();
  limits.cancel->cancel();
  const auto result = run_hop_expansion(limits, std::span(partials), std::span(frontiers), fan_out);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Query timed out");

  limits.deadline = Deadline::none();
  const auto cancelled =
      run_hop_expansion(limits, std::span(partials), std::span(frontiers), fan_out);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "Query cancelled");
}

// The counting region sums every pair's count, the shorter list bounding the work, and fails as
// the listing region does: with a pair's message, or at a passed deadline or a cancel.
TEST(HopCount, SumsThePairsCountsOrFailsAsTheListingRegion) {
  std::vector<int> partials;
  std::vector<std::uint32_t> frontiers;
  std::uint64_t expected = 0;
  for (int m = 0; m < 20'000; ++m) {
    partials.push_back(m);
    frontiers.push_back(static_cast<std::uint32_t>(m));
    expected += static_cast<std::uint64_t>(m % 4);
  }
  frontiers.pop_back();
  // 19,999 % 4 = 3, which leaves the sum at 29,997.
  expected -= static_cast<std::uint64_t>(partials.back() % 4);
  const auto count = [](const int& m, std::uint32_t s) -> Result<std::uint64_t, std::string> {
    // No frontier is 1,000,000 at first, so the same function serves the passing run and, once
    // that value is planted at pair 6,001, the failing one.
    if (s == 1'000'000) return std::unexpected(std::string("matcher failed"));
    return static_cast<std::uint64_t>(m % 4);
  };
  const auto summed = run_hop_count(HopRegionLimits{}, std::nullopt, std::span<const int>(partials),
                                    std::span<const std::uint32_t>(frontiers), count);
  ASSERT_TRUE(summed.has_value());
  EXPECT_EQ(*summed, expected);

  frontiers[6'001] = 1'000'000;
  const auto failed = run_hop_count(HopRegionLimits{}, std::nullopt, std::span<const int>(partials),
                                    std::span<const std::uint32_t>(frontiers), count);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "matcher failed");

  // The planted value is still among the frontiers, so the passed deadline has to be noticed
  // before that pair can fail.
  HopRegionLimits limits;
  limits.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  const auto late = run_hop_count(limits, std::nullopt, std::span<const int>(partials),
                                  std::span<const std::uint32_t>(frontiers), count);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "Query timed out");
}

// A block gives the lists of its leading pairs that ran: all of them, those before a failing pair,
// or, once the lists (each counted as 100 matches here) hold more than the room, those before
// the pairs it then left.
TEST(HopBlock, GivesTheLeadingListsThatRan) {
  struct Case {
    const char* name;
    std::size_t fails_at;  // no pair fails past the block
    std::uint64_t room;
    std::size_t at_least;
    std::size_t at_most;
  };
  constexpr std::size_t kBegin = 100;
  constexpr std::size_t kEnd = 10'100;
  // The block covers the 10,000 pairs from 100 to 10,099. A failure at 6,100 leaves at most the
  // 6,000 before it. With 100 counted per list, 30 lists fill the room of 3,000; the bound of
  // 1,000 allows for pairs run beyond that.
  const Case cases[] = {
      {"every pair", kEnd, 1'000'000, 10'000, 10'000},
      {"up to a failing pair", 6'100, 1'000'000, 0, 6'000},
      {"up to the room", kEnd, 3'000, 0, 1'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lists = run_hop_block<Pairs>(
        HopRegionLimits{}, kBegin, kEnd, c.room,
        [&](std::size_t i) -> Result<Pairs, std::string> {
          if (i == c.fails_at) return std::unexpected(std::string("failed"));
          return fan_out(static_cast<int>(i), static_cast<std::uint32_t>(i));
        },
        [](const Pairs&) { return std::size_t{100}; });
    EXPECT_GE(lists.size(), c.at_least);
    EXPECT_LE(lists.size(), c.at_most);
    // List k has to be that of pair 100 + k, so a gap among the lists ends in a mismatch: k = 3 is
    // pair 103 with (1030, 103), (1031, 104), (1032, 105).
    for (std::size_t k = 0; k < lists.size(); ++k) {
      ASSERT_EQ(lists[k], *fan_out(static_cast<int>(kBegin + k), kBegin + k)) << k;
    }
  }
}

}  // namespace
}  // namespace hop_expansion_tests
}  // namespace tarnel::engine::cypher
