// The fused count clauses answer from the graph's counters on every backend, as the unfused
// MATCH ... RETURN count(*) does, and test the work budget before building their rows.

#include "engine/graph/cypher/exec/fused/fused_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_counts_tests {
namespace {

using fused_test::fused_only;
using fused_test::run_text;
using fused_test::sorted_run_text;
using C = Clause;
using match_test::Backend;

// Persons 0-7 (5 also a Mayor), Cities 8-11; eleven KNOWS edges (a ring, two parallel 0→2 and
// the self-loop 3→3) and eight LIVES_IN edges.
match_test::Graph fixture() {
  // The literal counts in the tests follow from this graph: 8 + 4 = 12 nodes and 8 + 2 + 1 + 8 =
  // 19 edges. Fused clauses name a node by its position in the node list, while the MATCH texts
  // find it by an id of 100 plus that position, so node 3 is {id: 103}. Adding or reordering nodes
  // changes both.
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 8; ++i) g.nodes.push_back({"Person", "p" + std::to_string(i), 20});
  for (std::uint32_t i = 8; i < 12; ++i) g.nodes.push_back({"City", "c" + std::to_string(i), 0});
  // The modulus closes the ring with 7→0, so before the extra edges each person has one KNOWS edge
  // out and one in.
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, (i + 1) % 8, "KNOWS", {}});
  // Parallel edges must count separately: node 0 has 0→1 and twice 0→2, so three outgoing KNOWS
  // edges and, with its LIVES_IN edge, four of any type.
  g.edges.push_back({0, 2, "KNOWS", {}});
  g.edges.push_back({0, 2, "KNOWS", {}});
  // Tells the directed from the undirected count: node 3 gains one incoming edge (2→3 and 3→3 make
  // two), but the loop adds one, not two, to the undirected total.
  g.edges.push_back({3, 3, "KNOWS", {}});
  // Persons i and i + 4 share a city, so each city has two incoming edges; city 9 gets persons 1
  // and 5.
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, 8 + i % 4, "LIVES_IN", {}});
  // Node 5 keeps Person as its type and gains a second label, so it is one node in the total of 12
  // but is found under both names.
  g.secondary = {{"Mayor", {5}}};
  return g;
}

// Passing nullopt for the types counts edges of any type; a list restricts the count to the types
// it names.
C anchored(std::uint32_t node, PatternDirection direction,
           std::optional<std::vector<std::string>> types) {
  return C::FusedCountAnchoredEdges{node, direction, std::move(types), "c"};
}

TEST(FusedCounts, EqualTheUnfusedCountsOnEveryBackend) {
  struct Case {
    std::string name;
    C fused;
    std::string unfused;  // empty: no unfused form
    std::string expected;
  };
  // Derivations: the label union adds 8 persons and 1 mayor to 9, without removing the shared node
  // 5. Undirected KNOWS sees 11 edges from both ends, less one for the loop: 2 * 11 - 1 = 21.
  // Names the graph lacks give a row with 0, not an error.
  const std::vector<Case> cases = {
      {"all nodes", C::FusedCountAll{"c"}, "MATCH (n) RETURN count(*) AS c", "c: [Int64(12)]"},
      {"all edges", C::FusedCountAllEdges{"c"}, "MATCH ()-[r]->() RETURN count(*) AS c",
       "c: [Int64(19)]"},
      {"typed node", C::FusedCountTypedNode{"Person", "c"}, "MATCH (n:Person) RETURN count(*) AS c",
       "c: [Int64(8)]"},
      {"secondary label", C::FusedCountTypedNode{"Mayor", "c"},
       "MATCH (n:Mayor) RETURN count(*) AS c", "c: [Int64(1)]"},
      {"unknown node type", C::FusedCountTypedNode{"Ghost", "c"},
       "MATCH (n:Ghost) RETURN count(*) AS c", "c: [Int64(0)]"},
      {"label union counts a labelled node in both",
       C::FusedCountLabelUnion{{"Person", "Mayor"}, "c"}, "", "c: [Int64(9)]"},
      {"typed edge", C::FusedCountTypedEdge{"KNOWS", "c", false},
       "MATCH ()-[r:KNOWS]->() RETURN count(*) AS c", "c: [Int64(11)]"},
      {"undirected typed edge counts a self-loop once", C::FusedCountTypedEdge{"KNOWS", "c", true},
       "MATCH ()-[r:KNOWS]-() RETURN count(*) AS c", "c: [Int64(21)]"},
      {"unknown edge type", C::FusedCountTypedEdge{"OWNS", "c", true},
       "MATCH ()-[r:OWNS]-() RETURN count(*) AS c", "c: [Int64(0)]"},
      {"anchored outgoing, any type", anchored(0, PatternDirection::Outgoing, std::nullopt),
       "MATCH (a {id: 100})-[r]->() RETURN count(*) AS c", "c: [Int64(4)]"},
      {"anchored outgoing, one type",
       anchored(0, PatternDirection::Outgoing, std::vector<std::string>{"KNOWS"}),
       "MATCH (a {id: 100})-[r:KNOWS]->() RETURN count(*) AS c", "c: [Int64(3)]"},
      {"anchored incoming, two types",
       anchored(3, PatternDirection::Incoming, std::vector<std::string>{"KNOWS", "LIVES_IN"}),
       "MATCH (a {id: 103})<-[r:KNOWS|LIVES_IN]-() RETURN count(*) AS c", "c: [Int64(2)]"},
      {"anchored incoming of a city", anchored(9, PatternDirection::Incoming, std::nullopt),
       "MATCH (a {id: 109})<-[r]-() RETURN count(*) AS c", "c: [Int64(2)]"},
  };
  for (const Backend backend : match_test::kBackends) {
    // Declared before the graph, so it is destroyed after it and the directory object outlives a
    // backend that uses it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      // Both forms are compared with a literal rather than with each other, so an error common to
      // the two still fails.
      EXPECT_EQ(run_text(*graph, fused_only(c.fused)), c.expected);
      if (!c.unfused.empty()) {
        EXPECT_EQ(run_text(*graph, run_test::parse(c.unfused)), c.expected);
      }
    }
  }
}

TEST(FusedCounts, PerTypeRowsListEveryTypeWithItsCount) {
  struct Case {
    std::string name;
    C fused;
    std::string expected;  // rows sorted
  };
  // Mayor gets no row, since grouping goes by a node's own type: 4 + 8 covers the 12 nodes once
  // each. The flag set to true wraps the type name in a one-element list.
  const std::vector<Case> cases = {
      {"node types", C::FusedCountByType{"t", "n", false},
       "t, n: [String(\"City\"), Int64(4)] [String(\"Person\"), Int64(8)]"},
      {"node types as lists", C::FusedCountByType{"t", "n", true},
       "t, n: [List([String(\"City\")]), Int64(4)] [List([String(\"Person\")]), Int64(8)]"},
      {"edge types", C::FusedCountEdgesByType{"t", "n"},
       "t, n: [String(\"KNOWS\"), Int64(11)] [String(\"LIVES_IN\"), Int64(8)]"},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      // Rows are sorted before comparing, so the test does not fix the order in which a backend
      // lists its types.
      EXPECT_EQ(sorted_run_text(*graph, fused_only(c.fused)), c.expected);
    }
  }
}

TEST(FusedCounts, EmptyGraphGivesZeroCountsAndNoTypeRows) {
  struct Case {
    std::string name;
    C fused;
    std::string expected;
  };
  // A plain count still returns one row holding 0, whereas the per-type clauses return the column
  // header and no rows.
  const std::vector<Case> cases = {
      {"all nodes", C::FusedCountAll{"c"}, "c: [Int64(0)]"},
      {"all edges", C::FusedCountAllEdges{"c"}, "c: [Int64(0)]"},
      {"typed node", C::FusedCountTypedNode{"Person", "c"}, "c: [Int64(0)]"},
      {"node types", C::FusedCountByType{"t", "n", false}, "t, n:"},
      {"edge types", C::FusedCountEdgesByType{"t", "n"}, "t, n:"},
  };
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(match_test::Graph{}, backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      EXPECT_EQ(run_text(*graph, fused_only(c.fused)), c.expected);
    }
  }
}

TEST(FusedCounts, UndirectedCountSubtractsSelfLoopsOnce) {
  match_test::Graph g;
  for (int i = 0; i < 3; ++i) g.nodes.push_back({"P", "p" + std::to_string(i), 0});
  // Three R edges seen from both ends make 6, less the one R loop gives 5. The S loop on the same
  // node guards the type filter: subtracting it too would give 4.
  g.edges = {{0, 1, "R", {}}, {1, 2, "R", {}}, {2, 2, "R", {}}, {2, 2, "S", {}}};
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    EXPECT_EQ(run_text(*graph, fused_only(C::FusedCountTypedEdge{"R", "c", true})),
              "c: [Int64(5)]");
  }
}

TEST(FusedCounts, WorkBudgetIsTestedBeforeAnyRow) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  // Builds the whole expected error text; the estimate is the count the clause would have
  // reported, and the label names the clause that refused.
  const auto over = [](std::uint64_t estimate, const char* label, std::uint64_t budget) {
    return "error: Query produced " + std::to_string(estimate) + " work units while executing " +
           label + ", exceeding the max_work_units budget of " + std::to_string(budget) +
           ". Add a LIMIT clause or raise max_work_units.";
  };
  struct Case {
    std::string name;
    C fused;
    std::optional<std::uint64_t> budget;
    std::string expected;
  };
  // A count equal to the budget passes and one above it fails. Per-type clauses are charged the
  // sum of their counts, not their two rows: 12 for nodes, 19 for edges. Other clauses are charged
  // their own result, so 4 cities pass under 11 although the graph has 12 nodes, and undirected
  // KNOWS is charged 21, not 11.
  const std::vector<Case> cases = {
      {"node count over", C::FusedCountAll{"c"}, 11, over(12, "fused node count", 11)},
      {"node count equal", C::FusedCountAll{"c"}, 12, "c: [Int64(12)]"},
      {"no budget", C::FusedCountAll{"c"}, std::nullopt, "c: [Int64(12)]"},
      {"edge count", C::FusedCountAllEdges{"c"}, 18, over(19, "fused all-edge count", 18)},
      {"by node type", C::FusedCountByType{"t", "n", false}, 11,
       over(12, "fused count by node type", 11)},
      {"by edge type", C::FusedCountEdgesByType{"t", "n"}, 18,
       over(19, "fused count by edge type", 18)},
      {"typed node within budget", C::FusedCountTypedNode{"City", "c"}, 11, "c: [Int64(4)]"},
      {"typed node over", C::FusedCountTypedNode{"Person", "c"}, 7,
       over(8, "fused typed node count", 7)},
      {"label union over", C::FusedCountLabelUnion{{"Person", "Mayor"}, "c"}, 8,
       over(9, "fused label-union count", 8)},
      {"typed edge over", C::FusedCountTypedEdge{"KNOWS", "c", true}, 20,
       over(21, "fused typed edge count", 20)},
      {"anchored over", anchored(0, PatternDirection::Outgoing, std::nullopt), 3,
       over(4, "fused anchored edge count", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_text(*graph, fused_only(c.fused), {c.budget, false}), c.expected);
  }
}

TEST(FusedCounts, EdgeTotalBeyondTheIntegerRangeFails) {
  fixtures::FixtureDir dir;
  auto disk = testing::open_disk(dir, testing::small_csr(false), false, true);
  ASSERT_NE(disk, nullptr);
  // 2^63 is one more than the largest signed 64-bit integer. Raising the counter alone is enough,
  // because the clause reads it rather than walking edges. It has to happen before the move below,
  // which leaves the pointer empty.
  disk->edge_count = std::uint64_t{1} << 63;
  DirGraph graph = new_graph();
  graph.backend = GraphBackend::disk(std::move(disk));
  EXPECT_EQ(run_text(graph, fused_only(C::FusedCountAllEdges{"c"})),
            "error: edge count exceeds Cypher integer range");
}

}  // namespace
}  // namespace fused_counts_tests
}  // namespace tarnel::engine::cypher
