// The weighted community graph: edge weights, the level-0 build with its scope and type filters,
// the storage view of mapped and disk graphs, renumbering, collapsing, and the level result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/algorithms/community_graph.h"
#include "engine/graph/algorithms/community_storage_view.h"
#include "tests/engine/graph/algorithms/community_test_graph.h"

namespace tarnel::engine::algorithms {
namespace community_graph_tests {
namespace {

using algorithm_test::on_every_backend;
using community_test::text;
using community_test::weighted_graph;

// Follows weighted edges through the steps of community detection: reading an edge's weight,
// building symmetric neighbour lists, renumbering and collapsing a partition, and reporting
// levels. Adjacencies are compared as text, where "0:(1 5)" means that node 0 has neighbour 1 with
// weight 5. The convention running through the tests is that weight inside a node or community is
// held twice in its self entry but counted once in the total. A view that reads edges from storage
// has to give the same numbers as the built graph.
TEST(CommunityGraph, WeighsEdgesByTheirProperty) {
  struct Case {
    const char* name;
    std::optional<Value> weight;
    double expected;
  };
  // Numbers are taken as they are, including zero and negatives. Other value types, a Null and a
  // missing property fall back to 1, so the String "9" weighs 1 and is not parsed.
  const Case cases[] = {
      {"a Float64 as is", Value::float64(2.5), 2.5},
      {"an Int64 converted", Value::int64(-3), -3.0},
      {"a UniqueId's number", Value::unique_id(7), 7.0},
      {"zero", Value::float64(0.0), 0.0},
      {"a String", Value::string("9"), 1.0},
      {"a Boolean", Value::boolean(true), 1.0},
      {"a Null", Value::null(), 1.0},
      {"no property", std::nullopt, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(weighted_graph(2, {{0, 1, c.weight}}), [&](const DirGraph& graph) {
      EXPECT_EQ(community_edge_weight(graph, 0, InternedKey::of("w")), c.expected);
      // Without a property name the stored weight is ignored and the edge counts as 1, as it does
      // for a property it does not carry.
      EXPECT_EQ(community_edge_weight(graph, 0, std::nullopt), 1.0);
      EXPECT_EQ(community_edge_weight(graph, 0, InternedKey::of("other")), 1.0);
      // An edge that does not exist.
      EXPECT_EQ(community_edge_weight(graph, 5, InternedKey::of("w")), 1.0);
      const CommunityGraph built = build_community_graph(graph, "w", std::nullopt, nullptr);
      // The graph has a single edge, so its weight is the whole total; this ties the build to the
      // same weight rule.
      EXPECT_EQ(built.total_weight, c.expected);
    });
  }
}

TEST(CommunityGraph, BuildsMergedSymmetricLists) {
  struct Case {
    const char* name;
    std::vector<community_test::WeightedEdge> edges;
    std::optional<std::vector<std::string>> types;
    std::optional<NodeSet> scope;
    std::string adjacency;
    double total;
  };
  const Value w2 = Value::float64(2.0);
  const Value w3 = Value::int64(3);
  // Each edge is entered at both ends, and entries for the same neighbour are summed: 2 for 0→1
  // and 3 for 1→0 give 5 on both sides, and the total is also 5. The loop of weight 2 shows as 4
  // in its own entry but adds 2 to the total. An absent type list admits every type, an empty one
  // none. With the scope {1, 2} the lists use local numbers, so node 1 becomes 0 and node 2
  // becomes 1.
  const Case cases[] = {
      {"parallel edges merge",
       {{0, 1, w2}, {1, 0, w3}},
       std::nullopt,
       std::nullopt,
       "0:(1 5)|1:(0 5)|2:",
       5.0},
      {"a self-loop counts twice in its entry, once in the total",
       {{0, 0, w2}, {0, 1, w3}},
       std::nullopt,
       std::nullopt,
       "0:(0 4) (1 3)|1:(0 3)|2:",
       5.0},
      {"neighbours ascending",
       {{2, 0, w2}, {0, 1, w3}},
       std::nullopt,
       std::nullopt,
       "0:(1 3) (2 2)|1:(0 3)|2:(0 2)",
       5.0},
      {"only the named types",
       {{0, 1, w2, "R"}, {1, 2, w3, "S"}},
       std::vector<std::string>{"S"},
       std::nullopt,
       "0:|1:(2 3)|2:(1 3)",
       3.0},
      {"an empty type list admits nothing",
       {{0, 1, w2}},
       std::vector<std::string>{},
       std::nullopt,
       "0:|1:|2:",
       0.0},
      {"an edge leaving the scope is left out entirely",
       {{0, 1, w2}, {1, 2, w3}},
       std::nullopt,
       NodeSet{1, 2},
       "0:(1 3)|1:(0 3)",
       3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(weighted_graph(3, c.edges), [&](const DirGraph& graph) {
      const CommunityGraph built =
          build_community_graph(graph, "w", c.types, c.scope ? &*c.scope : nullptr);
      EXPECT_EQ(text(built.adjacency), c.adjacency);
      EXPECT_EQ(built.total_weight, c.total);
    });
  }
}

TEST(CommunityGraph, RenumbersByFirstAppearance) {
  struct Case {
    const char* name;
    Partition input;
    std::string expected;
    std::uint64_t count;
  };
  // New numbers follow first appearance: in {5, 5, 2, 9, 2}, 5 becomes 0, 2 becomes 1 and 9
  // becomes 2. Input numbers may exceed the partition's length, as 9 does here, so they cannot be
  // used directly as indices into a table of that length.
  const Case cases[] = {
      {"numbers above the length", {5, 5, 2, 9, 2}, "[0 0 1 2 1]", 3},
      {"numbers below the length", {3, 1, 3, 0}, "[0 1 0 2]", 3},
      {"empty", {}, "[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [renumbered, count] = renumber_communities(c.input);
    EXPECT_EQ(text(renumbered), c.expected);
    EXPECT_EQ(count, c.count);
  }
}

TEST(CommunityGraph, CollapsesByAPartition) {
  // Triangle a-b-c with {a, b} → 0 and {c} → 1.
  const CommunityAdjacency triangle = {
      {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  // The edge a-b is listed from both ends, so community 0 gets a self entry of 1 + 1 = 2. The
  // edges a-c and b-c add up to 2 between the communities.
  EXPECT_EQ(text(aggregate_community_graph(triangle, {0, 0, 1}, 2)), "0:(0 2) (1 2)|1:(0 2)");
  // A self entry is carried into its community's self entry.
  const CommunityAdjacency looped = {{{0, 4.0}, {1, 1.0}}, {{0, 1.0}}};
  // The self entry 4 is already doubled and is carried over as it is; the two directions of the
  // other edge add 1 + 1, which makes 6. Doubling it again would inflate the weight at each
  // further level.
  EXPECT_EQ(text(aggregate_community_graph(looped, {0, 0}, 1)), "0:(0 6)");
}

TEST(CommunityGraph, StorageViewReadsEachEdgeFromBothEnds) {
  const Value w2 = Value::float64(2.0);
  const Value w3 = Value::int64(3);
  const match_test::Graph g =
      weighted_graph(4, {{0, 1, w2}, {1, 2, w3, "S"}, {2, 2, w2}, {3, 0, w3}});
  struct Case {
    const char* name;
    std::optional<std::string> property;
    std::optional<std::vector<std::string>> types;
    double total;
  };
  // With weights, the four edges add up to 2 + 3 + 2 + 3 = 10, the loop counted once. Type S
  // leaves only the edge 1→2, with weight 3.
  const Case cases[] = {
      {"unit weights, every type", std::nullopt, std::nullopt, 4.0},
      {"unit weights, one type", std::nullopt, std::vector<std::string>{"R"}, 3.0},
      {"unit weights, no type", std::nullopt, std::vector<std::string>{}, 0.0},
      {"weighted, every type", "w", std::nullopt, 10.0},
      {"weighted, two types", "w", std::vector<std::string>{"R", "S"}, 10.0},
      {"weighted, one type", "w", std::vector<std::string>{"S"}, 3.0},
  };
  // Nodes 0 and 1 merge while 2 and 3 stay alone, so the collapse has an inner edge, edges between
  // communities and a loop to handle.
  const Partition partition = {0, 0, 1, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const match_test::Backend backend :
         {match_test::Backend::Mapped, match_test::Backend::Disk}) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      const CommunityStorageView view = community_storage_view(*graph, c.property, c.types);
      EXPECT_EQ(view.nodes, (std::vector<std::uint32_t>{0, 1, 2, 3}));
      EXPECT_EQ(view.total_weight, c.total);
      // The collapse through the storage equals the collapse of the built graph.
      const CommunityGraph built = build_community_graph(*graph, c.property, c.types, nullptr);
      // The weights are small whole numbers that a double holds exactly, so sums taken in
      // different orders can be compared for equality.
      EXPECT_EQ(built.total_weight, c.total);
      EXPECT_EQ(text(aggregate_storage_graph(view, partition, 3)),
                text(aggregate_community_graph(built.adjacency, partition, 3)));
      // Strength: a self-loop counts twice.
      double strength = 0.0;
      // Node 2 has both an ordinary edge and a loop. Weighted with every type, the visits must add
      // up to 3 + 2 · 2 = 7, the same as the built list, whose self entry is already doubled.
      view_for_each_incident(view, 2, [&](std::uint32_t, double w) { strength += w; });
      double built_strength = 0.0;
      for (const CommunityLink& link : built.adjacency[2]) built_strength += link.weight;
      EXPECT_EQ(strength, built_strength);
    }
  }
}

TEST(CommunityGraph, LevelResultPairsScopedNodesWithEveryLevel) {
  const std::vector<std::uint32_t> nodes = {4, 7, 9};
  // Each partition is indexed by position in the scoped list, not by node index: position 1 is
  // node 7, which is in community 1 at the first level and 0 at the second. The final assignment
  // is the last level.
  const auto result = community_levels_result(nodes, {{0, 1, 2}, {0, 0, 1}});
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->levels.size(), 2u);
  EXPECT_EQ(result->levels[0], (std::vector<NodeCommunity>{{4, 0}, {7, 1}, {9, 2}}));
  EXPECT_EQ(result->final, (std::vector<NodeCommunity>{{4, 0}, {7, 0}, {9, 1}}));

  // With no level there is no last one to report as final, so the call returns an internal error
  // instead of an empty result.
  const auto none = community_levels_result(nodes, {});
  ASSERT_FALSE(none.has_value());
  const auto* internal = none.error().as<EngineError::Internal>();
  // The pointer is null when the error is of another kind, so it is asserted before the message is
  // read.
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->message, "at least one level");
}

}  // namespace
}  // namespace community_graph_tests
}  // namespace tarnel::engine::algorithms
