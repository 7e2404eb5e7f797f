/*
 * Checks how a node scan stops, which candidates it keeps and in what order. ScanStop is polled by
 * position, node_matches_pattern decides a single node, and parallel_node_scan applies conditions
 * and label keys to a whole candidate list. The one-node test serves as the reference: the last
 * test builds its expected lists from it and requires the scan to return the same nodes on three
 * storage backends. A ScanContext borrows the graph by raw pointer, so the graph has to outlive
 * the scans made through it.
 */
#include "engine/graph/cypher/exec/match/node_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace node_filter_tests {
namespace {

using C = PropertyCondition;

// The flag is set before the first poll, so the position alone decides whether the cancellation is
// noticed. Position 4095 passes and 4096 stops, which means a scan may run through up to 4095
// further nodes after a check.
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
  // With neither a deadline nor a flag, even a checking position such as 0 reports nothing.
  EXPECT_FALSE(ScanStop(Deadline::none(), std::nullopt).poll(0));
}

TEST(ParallelNodeScan, KeepsCandidateOrderAcrossChunks) {
  fixtures::FixtureDir dir;
  // The graph is declared after the directory and is therefore destroyed before it; keep that
  // order for backends that work on files.
  auto graph = scan_test::make_graph(scan_test::Backend::Mapped, dir);
  ScanContext context;
  context.graph = graph.get();
  context.parallel = true;
  std::vector<std::uint32_t> candidates;
  // Since 7 leaves remainder 1 when divided by 6, the list runs 0, 1, 2, 3, 4, 5, 0 and so on.
  // Nodes repeat many times, so the scan must neither merge duplicates nor sort its result.
  for (std::uint32_t i = 0; i < kNodeScanThreshold + 17; ++i) candidates.push_back((i * 7) % 6);
  const PropertyConditions people{{"age", C::GreaterThan{Value::int64(0)}}};
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t n : candidates) {
    if (n == 0 || n == 2 || n == 3) expected.push_back(n);
  }
  EXPECT_EQ(parallel_node_scan(context, candidates, &people, {}), expected);

  // The second filter is a label key instead of a property condition. It is passed as a span of
  // one element over the local variable, which must stay alive during the call.
  const InternedKey city = InternedKey::of("City");
  expected.clear();
  for (const std::uint32_t n : candidates) {
    if (n == 1 || n == 4) expected.push_back(n);
  }
  EXPECT_EQ(parallel_node_scan(context, candidates, nullptr, {&city, 1}), expected);

  // A deadline one second in the past makes the scan fail as a whole; no partial list comes back.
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
  // Slot 9 holds no live node, so even an empty condition list rejects it, while node 4 passes the
  // same empty list.
  EXPECT_EQ(node_matches_pattern(context, 9, {}), false);
  EXPECT_EQ(node_matches_pattern(context, 4, {}), true);
}

MembershipSet set_of(std::vector<Value> values) { return membership_set_build(std::move(values)); }

// A scan keeps exactly the nodes the one-node test matches, for lists of texts (read in place)
// and for every other list: texts in their list form, values of other kinds, missing values,
// the built-in fields and aliases, and lists long enough to carry an index.
TEST(ParallelNodeScan, TextListsAgreeWithTheOneNodeTest) {
  const auto texts = [](std::vector<const char*> members) {
    std::vector<Value> values;
    for (const char* m : members) values.push_back(Value::string(m));
    return C{C::In{set_of(std::move(values))}};
  };
  // The position in this list matters: entries with an odd index get an extra age condition below,
  // so inserting a case shifts which ones are combined.
  const std::vector<std::pair<std::string, C>> cases{
      {"name", texts({"Ada", "Rome"})},
      {"name", texts({"ada"})},
      {"name", texts({"[\"Bob\"]", "x"})},
      {"age", texts({"36", "41"})},
      {"missing", texts({"x"})},
      {"type", texts({"City"})},
      {"title", texts({"Paris", "Ada"})},
      {"id", texts({"7"})},
      {"name", C{C::In{set_of({Value::string("Ada"), Value::int64(36)})}}},
      {"age", C{C::In{set_of({Value::int64(36), Value::string("Bob")})}}},
      {"name", texts({"a", "b", "c", "d", "e", "f", "g", "h", "Alan"})},
  };
  for (const auto backend :
       {scan_test::Backend::Memory, scan_test::Backend::Mapped, scan_test::Backend::Disk}) {
    fixtures::FixtureDir dir;
    auto graph = scan_test::make_graph(backend, dir);
    ScanContext context;
    context.graph = graph.get();
    // Candidate 9 stands for a node that does not exist, which both ways of matching have to leave
    // out.
    const std::vector<std::uint32_t> candidates{0, 1, 2, 3, 4, 9};
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::to_string(i) + " / " + scan_test::backend_name(backend));
      PropertyConditions conditions{{cases[i].first, cases[i].second}};
      // A second condition besides, on every other case (none when both name one property).
      if (i % 2 == 1) conditions.emplace("age", C{C::GreaterThan{Value::int64(25)}});
      std::vector<std::uint32_t> expected;
      for (const std::uint32_t n : candidates) {
        if (node_matches_pattern(context, n, conditions) == true) expected.push_back(n);
      }
      EXPECT_EQ(parallel_node_scan(context, candidates, &conditions, {}), expected);
    }
  }
  // The first case keeps nodes on every backend, so the comparison above is not empty.
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(scan_test::Backend::Memory, dir);
  ScanContext context;
  context.graph = graph.get();
  const PropertyConditions first{{cases[0].first, cases[0].second}};
  EXPECT_EQ(parallel_node_scan(context, std::vector<std::uint32_t>{0, 1, 2, 3, 4}, &first, {}),
            (std::vector<std::uint32_t>{0, 4}));
}

}  // namespace
}  // namespace node_filter_tests
}  // namespace tarnel::engine::cypher
