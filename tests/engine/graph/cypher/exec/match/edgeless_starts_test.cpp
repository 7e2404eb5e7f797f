// The first hop of a typed pattern on a memory graph, whose start candidates without an edge of
// its type are dropped before it runs: the matches, their order and their count under a match
// limit are those of every candidate in scan order.

#include "engine/graph/cypher/exec/match/edgeless_starts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/matcher.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_text.h"

namespace tarnel::engine::cypher {
namespace edgeless_starts_tests {
namespace {

// Above the 4,095 candidates that the second test expects to stay untouched, so a full scan of
// this graph is long enough for starts to be dropped.
constexpr std::uint32_t kNodes = 5'000;

NodePattern node(const char* variable) {
  NodePattern n;
  n.variable = variable;
  n.node_type = "N";
  return n;
}

EdgePattern edge(std::string type, PatternDirection direction) {
  EdgePattern e;
  e.connection_type = std::move(type);
  e.direction = direction;
  e.needs_path_info = false;
  return e;
}

// Every node has an R edge to the next; every 50th a RARE edge to the seventh after it.
match_test::Graph sparse() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < kNodes; ++i) g.nodes.push_back({"N", "n", i});
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.edges.push_back({i, (i + 1) % kNodes, "R", {}});
    // The largest source is 4,950 and its target 4,957, so i + 7 needs no modulo, unlike the R
    // ring, whose last node links back to node 0.
    if (i % 50 == 0) g.edges.push_back({i, i + 7, "RARE", {}});
  }
  return g;
}

struct Case {
  const char* name;
  std::vector<PatternElement> elements;
  std::vector<std::string> expected;  // every match, in order
};

// Sources 0, 50 and so on up to 4,950 give 100 matches per case. For i = 50 the texts are "a=50
// b=57", "b=57 a=50" and "a=50 b=57 c=58". Scanning b upwards meets the targets in the same order
// as scanning a meets the sources, so one loop builds all three lists.
std::vector<Case> cases() {
  std::vector<std::string> outgoing, incoming, onward;
  for (std::uint32_t i = 0; i < kNodes; i += 50) {
    const std::string a = std::to_string(i);
    const std::string b = std::to_string(i + 7);
    outgoing.push_back("a=" + a + " b=" + b);
    incoming.push_back("b=" + b + " a=" + a);
    onward.push_back("a=" + a + " b=" + b + " c=" + std::to_string(i + 8));
  }
  return {
      {"outgoing", {node("a"), edge("RARE", PatternDirection::Outgoing), node("b")}, outgoing},
      {"incoming", {node("b"), edge("RARE", PatternDirection::Incoming), node("a")}, incoming},
      {"then a hop",
       {node("a"), edge("RARE", PatternDirection::Outgoing), node("b"),
        edge("R", PatternDirection::Outgoing), node("c")},
       onward},
  };
}

TEST(EdgelessStarts, KeepTheMatchesOfEveryCandidateInOrder) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(sparse(), match_test::Backend::Memory, dir);
  // Up to 10 the first run looks at the first 1,000 candidates only; 100 nodes have a RARE edge.
  const std::vector<std::optional<std::uint64_t>> limits{std::nullopt, 1, 5, 99, 100, 101};
  for (const Case& c : cases()) {
    // The first 1,000 nodes hold 20 sources and 20 targets, so limits 1 and 5 can be filled from
    // them; 99, 100 and 101 lie around the full count of 100.
    for (const auto& limit : limits) {
      SCOPED_TRACE(std::string(c.name) + ", limit " + (limit ? std::to_string(*limit) : "none"));
      PatternExecutor executor;
      executor.graph = graph.get();
      executor.node_refs_only = true;
      executor.max_matches = limit;
      const auto matches = execute_pattern_with_fallback(executor, c.elements);
      ASSERT_TRUE(matches.has_value()) << matches.error();
      std::vector<std::string> expected = c.expected;
      // Limit 101 must leave all 100 texts: resizing without the size check would pad the list
      // with an empty string.
      if (limit && *limit < expected.size()) expected.resize(*limit);
      EXPECT_EQ(match_test::match_texts(*matches), expected);
    }
    // The count runs without a limit on an executor of its own, so it must equal the length of the
    // whole list.
    PatternExecutor counting;
    counting.graph = graph.get();
    const auto counted = count_pattern_matches(counting, c.elements);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(*counted, c.expected.size());
  }
}

TEST(EdgelessStarts, DropOnlyCandidatesWithoutTheEdge) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(sparse(), match_test::Backend::Memory, dir);
  PatternExecutor executor;
  executor.graph = graph.get();
  struct Shape {
    const char* name;
    EdgePattern edge;
    std::vector<std::uint32_t> kept;
  };
  std::vector<std::uint32_t> all(kNodes);
  for (std::uint32_t i = 0; i < kNodes; ++i) all[i] = kNodes - 1 - i;  // any order is kept
  std::vector<std::uint32_t> sources, targets;
  // Filtering the descending list keeps its order: sources run from 4,950 to 0 and targets from
  // 4,957 to 7. Sorting the survivors would therefore fail the comparison below.
  for (std::uint32_t i : all) {
    if (i % 50 == 0) sources.push_back(i);
    if (i % 50 == 7) targets.push_back(i);
  }
  EdgePattern either = edge("RARE", PatternDirection::Both);
  // Each node has an outgoing R edge, so there is no start to drop.
  EdgePattern common = edge("R", PatternDirection::Outgoing);
  const std::vector<Shape> shapes{
      {"sources", edge("RARE", PatternDirection::Outgoing), sources},
      {"targets", edge("RARE", PatternDirection::Incoming), targets},
      {"both directions stay", either, all},
      {"a common type stays", common, all},
  };
  // The list holds 4,999 down to 905, of which 81 are sources; a drop would show as a size of 81.
  std::vector<std::uint32_t> few(all.begin(), all.begin() + 4'095);
  const std::vector<PatternElement> rare{node("a"), edge("RARE", PatternDirection::Outgoing),
                                         node("b")};
  ASSERT_TRUE(drop_edgeless_starts(executor, rare, few).has_value());
  EXPECT_EQ(few.size(), 4'095u) << "fewer candidates than pay for the counts stay";
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // The call edits the list it is given, so each shape starts from a fresh copy.
    std::vector<std::uint32_t> candidates = all;
    const std::vector<PatternElement> elements{node("a"), shape.edge, node("b")};
    ASSERT_TRUE(drop_edgeless_starts(executor, elements, candidates).has_value());
    EXPECT_EQ(candidates, shape.kept);
  }
}

}  // namespace
}  // namespace edgeless_starts_tests
}  // namespace tarnel::engine::cypher
