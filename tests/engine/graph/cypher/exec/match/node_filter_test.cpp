#include "engine/graph/cypher/exec/match/node_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace node_filter_tests {
namespace {

using C = PropertyCondition;

TEST(ScanStop, ChecksAtTheFirstNodeAndEvery4096th) {
  CancelFlag flag;
  flag.cancel();
  const ScanStop stop(Deadline::none(), flag);
  const std::vector<std::pair<std::uint64_t, bool>> cases{
      {0, true}, {1, false}, {4095, false}, {4096, true}, {4097, false}, {8192, true}};
  for (const auto& [position, stops] : cases) {
    SCOPED_TRACE(position);
    const auto error = stop.poll(position);
    EXPECT_EQ(error.has_value(), stops);
    if (error) {
      EXPECT_EQ(*error, "Query cancelled");
    }
  }
  EXPECT_FALSE(ScanStop(Deadline::none(), std::nullopt).poll(0));
}

TEST(ParallelNodeScan, KeepsCandidateOrderAcrossChunks) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(scan_test::Backend::Mapped, dir);
  ScanContext context;
  context.graph = graph.get();
  context.parallel = true;
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < kNodeScanThreshold + 17; ++i) candidates.push_back((i * 7) % 6);
  const PropertyConditions people{{"age", C::GreaterThan{Value::int64(0)}}};
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t n : candidates) {
    if (n == 0 || n == 2 || n == 3) expected.push_back(n);
  }
  EXPECT_EQ(parallel_node_scan(context, candidates, &people, {}), expected);

  const InternedKey city = InternedKey::of("City");
  expected.clear();
  for (const std::uint32_t n : candidates) {
    if (n == 1 || n == 4) expected.push_back(n);
  }
  EXPECT_EQ(parallel_node_scan(context, candidates, nullptr, {&city, 1}), expected);

  context.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  const auto late = parallel_node_scan(context, candidates, nullptr, {});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), kNodeScanTimedOut);
}

TEST(NodeMatchesPattern, NeedsALiveNodeAndEveryCondition) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(scan_test::Backend::Disk, dir);
  ScanContext context;
  context.graph = graph.get();
  const PropertyConditions ada{{"name", C::Equals{Value::string("Ada")}},
                               {"age", C::Equals{Value::int64(36)}}};
  EXPECT_EQ(node_matches_pattern(context, 0, ada), true);
  EXPECT_EQ(node_matches_pattern(context, 2, ada), false);
  EXPECT_EQ(node_matches_pattern(context, 9, {}), false);
  EXPECT_EQ(node_matches_pattern(context, 4, {}), true);
}

}  // namespace
}  // namespace node_filter_tests
}  // namespace tarnel::engine::cypher
