/*
 * Checks when a scan over candidate nodes is spread over threads, and that doing so never changes
 * its result. The first test pins the decision made by node_scan_goes_parallel; the next ones call
 * parallel_node_scan with the switch off and on and expect the same indices or the same error.
 * Candidate lists cycle through a five-node graph, so they can be made long enough to cross a
 * threshold while the matching nodes stay easy to list by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine::cypher {
namespace node_filter_parallel_tests {
namespace {

using C = PropertyCondition;
using scan_test::Backend;

// Candidates cycling through the five nodes and the index 5, which holds no node.
std::vector<std::uint32_t> cycling_candidates(std::size_t n, std::uint32_t first = 0) {
  // 7 leaves remainder 1 when divided by 6, so the sequence steps by one: from `first` 0 it runs
  // 0, 1, 2, 3, 4, 5, 0 and so on. `first` picks the leading candidate, which the threshold cases
  // depend on.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint32_t>((first + i * 7) % 6));
  return out;
}

// The cases pin two thresholds: 20,000 candidates without conditions or with conditions a column
// can answer, and 5,000 with general ones. The first candidate decides which applies: the age
// condition stays sequential at 5,000 when node 0 leads, but goes parallel when node 1, which
// lacks the column, or the empty index 5 leads. The disk backend stays sequential even at 50,000.
TEST(NodeScanGoesParallel, FollowsTheSwitchTheBackendAndTheThresholds) {
  const PropertyConditions by_name{{"name", C::StartsWith{"A"}}};
  const PropertyConditions by_age{{"age", C::GreaterThan{Value::int64(30)}}};
  struct Case {
    const char* name;
    Backend backend;
    bool parallel;
    std::size_t candidates;
    std::uint32_t first;
    const PropertyConditions* conditions;
    bool expected;
  };
  const std::vector<Case> cases{
      {"no conditions below", Backend::Memory, true, 19'999, 0, nullptr, false},
      {"no conditions at", Backend::Memory, true, 20'000, 0, nullptr, true},
      {"switch off", Backend::Memory, false, 20'000, 0, nullptr, false},
      {"disk", Backend::Disk, true, 50'000, 0, nullptr, false},
      {"general conditions below", Backend::Mapped, true, 4'999, 0, &by_name, false},
      {"general conditions at", Backend::Mapped, true, 5'000, 0, &by_name, true},
      {"column conditions", Backend::Mapped, true, 5'000, 0, &by_age, false},
      {"column conditions at", Backend::Mapped, true, 20'000, 0, &by_age, true},
      {"first candidate without the column", Backend::Mapped, true, 5'000, 1, &by_age, true},
      {"first candidate without a node", Backend::Mapped, true, 5'000, 5, &by_age, true},
      {"memory has no columns", Backend::Memory, true, 5'000, 0, &by_age, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    auto graph = scan_test::make_graph(c.backend, dir);
    ScanContext context;
    context.graph = graph.get();
    context.parallel = c.parallel;
    const auto candidates = cycling_candidates(c.candidates, c.first);
    EXPECT_EQ(node_scan_goes_parallel(context, candidates, c.conditions), c.expected);
  }
}

// Pairs of cases sit just below and at each threshold, so the sequential and the parallel path
// both run with the same conditions and must agree.
TEST(ParallelNodeScan, GivesTheSameIndicesOnEveryPath) {
  const PropertyConditions by_name{{"name", C::StartsWith{"A"}}};
  const PropertyConditions by_age{{"age", C::GreaterThan{Value::int64(30)}}};
  // "code" is Person's declared id field: the scan tests it as the node's id.
  const PropertyConditions by_code{{"code", C::Equals{Value::float64(8.0)}}};
  const PropertyConditions by_code_and_name{{"code", C::Equals{Value::int64(7)}},
                                            {"name", C::Equals{Value::string("[\"Ada\"]")}}};
  // Kept as a named local because the label case holds a span over it, which must stay valid while
  // the cases are used.
  const InternedKey person = InternedKey::of("Person");
  struct Case {
    const char* name;
    std::size_t candidates;
    const PropertyConditions* conditions;
    std::span<const InternedKey> labels;
    std::vector<std::uint32_t> matching;
  };
  // `matching` lists node indices, not positions in the candidate list. Index 5 is in none of
  // them: an index without a node is dropped even when there are no conditions.
  const std::vector<Case> cases{
      {"no conditions below the threshold", 19'999, nullptr, {}, {0, 1, 2, 3, 4}},
      {"no conditions at the threshold", 20'000, nullptr, {}, {0, 1, 2, 3, 4}},
      {"labels only", 20'000, nullptr, {&person, 1}, {0, 2, 3}},
      {"general conditions below", 4'999, &by_name, {}, {0, 3}},
      {"general conditions at", 5'000, &by_name, {}, {0, 3}},
      {"column conditions below", 19'999, &by_age, {}, {0, 3}},
      {"column conditions at", 20'000, &by_age, {}, {0, 3}},
      {"a declared id field", 5'000, &by_code, {}, {2}},
      {"a declared id field and a text", 5'000, &by_code_and_name, {}, {0}},
  };
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    auto graph = scan_test::make_graph(backend, dir);
    (*graph->id_field_aliases)["Person"] = "code";
    for (const Case& c : cases) {
      const auto candidates = cycling_candidates(c.candidates);
      // The expected list keeps candidate order and repeats. For 5,000 candidates and matching
      // nodes 0 and 3 it holds 834 zeros and 833 threes, so a scan that removed duplicates or
      // joined its parts out of order would fail.
      std::vector<std::uint32_t> expected;
      for (const std::uint32_t n : candidates) {
        if (std::find(c.matching.begin(), c.matching.end(), n) != c.matching.end()) {
          expected.push_back(n);
        }
      }
      // The switch merely allows threads; the backend and the thresholds still decide, so several
      // cases take the sequential path both times.
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(std::string(scan_test::backend_name(backend)) + ", " + c.name +
                     (parallel ? ", parallel switch on" : ", parallel switch off"));
        ScanContext context;
        context.graph = graph.get();
        context.parallel = parallel;
        EXPECT_EQ(parallel_node_scan(context, candidates, c.conditions, c.labels), expected);
      }
    }
  }
}

// A stopped scan returns an error and no partial list. When the deadline has passed and the flag
// is set as well, the timeout text wins on both paths.
TEST(ParallelNodeScan, FailsWholeWithTheNodeScanTexts) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Mapped, dir);
  // 40,000 candidates are twice the threshold for a scan without conditions, so the parallel runs
  // really leave the sequential path.
  const auto candidates = cycling_candidates(40'000);
  CancelFlag flag;
  // Cancelled before the cases are built, so the flag is already set when each scan starts.
  flag.cancel();
  struct Case {
    const char* name;
    Deadline deadline;
    std::optional<CancelFlag> cancel;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"late", Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)), std::nullopt,
       kNodeScanTimedOut},
      {"cancelled", Deadline::none(), flag, "Query cancelled"},
      {"late and cancelled", Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)), flag,
       kNodeScanTimedOut},
  };
  for (const Case& c : cases) {
    for (const bool parallel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (parallel ? ", parallel" : ", sequential"));
      ScanContext context;
      context.graph = graph.get();
      context.parallel = parallel;
      context.deadline = c.deadline;
      context.cancel = c.cancel;
      const auto result = parallel_node_scan(context, candidates, nullptr, {});
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

// A node whose type name the graph's interner does not know must not match, whatever its
// properties are.
TEST(ParallelNodeScan, NeverMatchesANodeOfAnUnnamedType) {
  DirGraph graph = new_graph();
  StableGraph slots;
  // Both names start with A, so the name condition cannot tell the nodes apart; the type is what
  // rules the second one out.
  slots.add_node(node_test::own_record("Person", {{"name", Value::string("Ada")}}));
  slots.add_node(node_test::own_record("Ghost", {{"name", Value::string("Ann")}}));
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  // Ghost is left out on purpose: this is what makes node 1 a node of an unnamed type.
  for (const char* name : {"Person", "name"}) ASSERT_TRUE(graph.interner.intern(name).has_value());
  const PropertyConditions by_name{{"name", C::StartsWith{"A"}}};
  std::vector<std::uint32_t> candidates;
  std::vector<std::uint32_t> expected;
  // 6,000 candidates pass the threshold of 5,000 for general conditions, so the run with the
  // switch on goes parallel. Node 0 fills the even positions and is expected 3,000 times.
  for (std::uint32_t i = 0; i < 6'000; ++i) {
    candidates.push_back(i % 2);
    if (i % 2 == 0) expected.push_back(0);
  }
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "sequential");
    ScanContext context;
    context.graph = &graph;
    context.parallel = parallel;
    EXPECT_EQ(parallel_node_scan(context, candidates, &by_name, {}), expected);
  }
  ScanContext context;
  context.graph = &graph;
  EXPECT_EQ(node_matches_pattern(context, 0, {}), true);
  // Even an empty set of conditions does not let node 1 through, so the type check does not depend
  // on there being a property to test.
  EXPECT_EQ(node_matches_pattern(context, 1, {}), false);
  EXPECT_EQ(node_matches_pattern(context, 1, by_name), false);
}

}  // namespace
}  // namespace node_filter_parallel_tests
}  // namespace tarnel::engine::cypher
