/*
 * Exercises the filtering of nodes during a scan, from one stored value up to a whole candidate
 * list. condition_holds decides a single comparison, node_matches_pattern asks for a live node
 * that meets every condition, and parallel_node_scan applies conditions or labels to many
 * candidates. They share a ScanContext, which supplies the graph, the parameters and the deadline.
 * ScanStop is the cancellation check, polled by position.
 */
#include "engine/graph/cypher/scan/node_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/scan/scan_stop.h"
#include "tests/engine/graph/cypher/scan/scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace {

using C = PropertyCondition;

// The flag is cancelled before the first poll, so the position alone decides the outcome.
// Positions divisible by 4096 look at the flag; at 4095 and 4097 the cancellation goes unnoticed
// until the next multiple.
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
  // With neither a deadline nor a flag there is nothing to stop for, even at position 0, where the
  // check does run.
  EXPECT_FALSE(ScanStop(Deadline::none(), std::nullopt).poll(0));
}

TEST(ConditionHolds, ComparesAsPropertyConditions) {
  ScanContext context;
  const QueryParams params{{"p", Value::float64(2.0)}};
  // The context holds a pointer to the parameters, so they must outlive its use.
  context.params = &params;
  struct Case {
    const char* name;
    Value stored;
    PropertyCondition condition;
    bool expected;
  };
  // A comparison that cannot be made gives false and not an error: a missing parameter, an unbound
  // variable, text against a number, or a text test on an integer. In a Range, the flag after each
  // bound says whether the bound itself belongs, so 5 fails with false and passes with true. Null
  // equals nothing, not even null.
  const std::vector<Case> cases{
      {"int equals float", Value::int64(2), C::Equals{Value::float64(2.0)}, true},
      {"unique id equals int", Value::unique_id(2), C::Equals{Value::int64(2)}, true},
      {"text equals its list form", Value::string("[\"x\"]"), C::Equals{Value::string("x")}, true},
      {"different texts", Value::string("x"), C::Equals{Value::string("y")}, false},
      {"date equals its midnight", Value::date_time(Date{19723}),
       C::Equals{Value::timestamp(Timestamp{Date{19723}, 0, 0})}, true},
      {"nan never equals", Value::float64(std::nan("")), C::Equals{Value::float64(std::nan(""))},
       false},
      {"null never equals", Value::null(), C::Equals{Value::null()}, false},
      {"given parameter", Value::int64(2), C::EqualsParam{"p"}, true},
      {"missing parameter", Value::int64(2), C::EqualsParam{"q"}, false},
      {"unbound variable", Value::int64(2), C::EqualsVar{"x"}, false},
      {"in list", Value::int64(3),
       C::In{MembershipSet{{Value::int64(1), Value::float64(3.0)}, false, {}}}, true},
      {"empty in", Value::int64(3), C::In{}, false},
      {"greater", Value::float64(2.5), C::GreaterThan{Value::int64(2)}, true},
      {"not comparable", Value::string("a"), C::GreaterThan{Value::int64(2)}, false},
      {"less or equal", Value::int64(2), C::LessOrEqual{Value::int64(2)}, true},
      {"range excludes its bound", Value::int64(5),
       C::Range{Value::int64(1), true, Value::int64(5), false}, false},
      {"range includes its bound", Value::int64(5),
       C::Range{Value::int64(1), true, Value::int64(5), true}, true},
      {"starts with", Value::string("Alan"), C::StartsWith{"Al"}, true},
      {"contains on a number", Value::int64(10), C::Contains{"1"}, false},
      {"ends with", Value::string("Alan"), C::EndsWith{"an"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(condition_holds(c.stored, c.condition, context), c.expected);
  }
}

TEST(ParallelNodeScan, KeepsCandidateOrderAcrossChunks) {
  // Declared before the graph so that it is destroyed after it, since locals are destroyed in
  // reverse order.
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(scan_test::Backend::Mapped, dir);
  ScanContext context;
  context.graph = graph.get();
  context.parallel = true;
  std::vector<std::uint32_t> candidates;
  // As 7 leaves remainder 1 when divided by 6, the ids cycle 0, 1, 2, 3, 4, 5, 0 and so on. The
  // length goes past the scan threshold, and the repeats mean the result must keep duplicates as
  // well as order.
  for (std::uint32_t i = 0; i < kNodeScanThreshold + 17; ++i) candidates.push_back((i * 7) % 6);
  const PropertyConditions people{{"age", C::GreaterThan{Value::int64(0)}}};
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t n : candidates) {
    // Of the cycled ids, these are the nodes whose age is above zero. The expected list is built
    // by a plain loop, so it has the candidate order by construction.
    if (n == 0 || n == 2 || n == 3) expected.push_back(n);
  }
  EXPECT_EQ(parallel_node_scan(context, candidates, &people, {}), expected);

  const InternedKey city = InternedKey::of("City");
  expected.clear();
  for (const std::uint32_t n : candidates) {
    if (n == 1 || n == 4) expected.push_back(n);
  }
  // A null condition pointer means no property filter, leaving the one-element label list to
  // select the nodes.
  EXPECT_EQ(parallel_node_scan(context, candidates, nullptr, {&city, 1}), expected);

  // The deadline has already passed. Without conditions or labels nothing else can reject a node,
  // so the scan must return the timeout error in place of a partial result.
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
  // With no conditions, both this call and the next depend only on the node: 9 is not a live node
  // and fails, 4 is and passes. An empty condition list therefore does not skip the existence
  // check.
  EXPECT_EQ(node_matches_pattern(context, 9, {}), false);
  EXPECT_EQ(node_matches_pattern(context, 4, {}), true);
}

}  // namespace
}  // namespace tarnel::engine::cypher
