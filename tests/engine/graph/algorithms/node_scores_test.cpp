// The order of score lists: highest first, equal scores in list order up to 20 entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graph/algorithms/node_scores.h"

namespace tarnel::engine::algorithms {
namespace node_scores_tests {
namespace {

std::vector<std::uint32_t> nodes_of(const std::vector<NodeScore>& scores) {
  std::vector<std::uint32_t> nodes;
  for (const NodeScore& s : scores) nodes.push_back(s.node);
  return nodes;
}

TEST(SortNodeScores, HighestFirstAndEqualScoresKeepListOrderUpToTwenty) {
  struct Case {
    const char* name;
    std::vector<NodeScore> input;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one", {{7, 0.5}}, {7}},
      {"descending", {{0, 0.1}, {1, 0.3}, {2, 0.2}}, {1, 2, 0}},
      {"ties keep list order", {{4, 0.2}, {3, 0.5}, {2, 0.2}, {1, 0.5}}, {3, 1, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NodeScore> scores = c.input;
    sort_node_scores(scores);
    EXPECT_EQ(nodes_of(scores), c.expected);
  }
  // Twenty equal scores stay in list order.
  std::vector<NodeScore> twenty;
  for (std::uint32_t i = 0; i < 20; ++i) twenty.push_back({19 - i, 1.0});
  std::vector<NodeScore> sorted = twenty;
  sort_node_scores(sorted);
  EXPECT_EQ(sorted, twenty);
}

TEST(SortNodeScores, LongListsAreDescendingWithNaNLast) {
  std::vector<NodeScore> scores;
  for (std::uint32_t i = 0; i < 200; ++i) {
    scores.push_back({i, i % 17 == 0 ? std::nan("") : static_cast<double>((i * 37) % 101)});
  }
  sort_node_scores(scores);
  ASSERT_EQ(scores.size(), 200u);
  std::size_t first_nan = scores.size();
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (std::isnan(scores[i].score)) {
      if (first_nan == scores.size()) first_nan = i;
      continue;
    }
    EXPECT_EQ(first_nan, scores.size()) << "a number after a NaN at " << i;
    if (i > 0) {
      EXPECT_GE(scores[i - 1].score, scores[i].score);
    }
  }
  EXPECT_EQ(scores.size() - first_nan, 12u);  // 0, 17, ..., 187
}

TEST(SortNodeScores, LongListsWithoutNaNKeepTheOrderOfTheNaNAwareSort) {
  // Many ties among a few hundred scores: the order of equal scores is the sort's own, and the
  // plain comparison used without NaN must leave exactly the order the NaN-aware one gives.
  const auto nan_aware = [](const NodeScore& a, const NodeScore& b) {
    if (std::isnan(b.score)) return !std::isnan(a.score);
    if (std::isnan(a.score)) return false;
    return a.score > b.score;
  };
  for (const std::uint32_t distinct : {1U, 2U, 7U, 50U, 300U}) {
    SCOPED_TRACE(distinct);
    std::vector<NodeScore> scores;
    for (std::uint32_t i = 0; i < 300; ++i) {
      scores.push_back({i, static_cast<double>((i * 7919U) % distinct) / 8.0});
    }
    std::vector<NodeScore> expected = scores;
    std::ranges::sort(expected, nan_aware);
    sort_node_scores(scores);
    EXPECT_EQ(nodes_of(scores), nodes_of(expected));
  }
}

}  // namespace
}  // namespace node_scores_tests
}  // namespace tarnel::engine::algorithms
