/*
 * Checks EdgeTest by brute force: each answer of joins is compared with a linear scan of a plain
 * edge list. The graph is built in four storage forms, then a few edges are added through the
 * backend, so both the built lists and the later additions are read. For each direction and type
 * set one EdgeTest is made and asked about every ordered pair of the sampled nodes. A final tally
 * keeps the comparison from passing on negative answers alone.
 */
#include "engine/graph/cypher/exec/match/edge_between.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/storage/backend/backend_writes.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace edge_between_tests {
namespace {

using match_test::Backend;

// Eighty nodes. Node 0 leads an A edge to every other node and node 7 receives a B edge from
// nodes 10 to 79, so the pair (0, 7) has two lists long enough for a directory to narrow them to
// a type. Around them: 1 and 0 joined both ways, two parallel A edges 2 -> 3, a B self-loop on 4,
// B 5 -> 6 with A 6 -> 5 back, an A and a B edge 7 -> 0.
match_test::Graph hubs() {
  // Edges name their ends by position in this node list, and the test passes the same numbers to
  // the backend as node ids, so the order of insertion matters.
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 80; ++i) g.nodes.push_back({"N", "n" + std::to_string(i), i});
  // Starting at 1 leaves node 0 without a self-loop. Its A edge to 7 is the only edge from 0 to 7
  // in the built graph, so a B answer for that pair must come from the edge added later.
  for (std::uint32_t i = 1; i < 80; ++i) g.edges.push_back({0, i, "A", {}});
  for (std::uint32_t i = 10; i < 80; ++i) g.edges.push_back({i, 7, "B", {}});
  for (const auto& [s, t, type] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>>{{1, 0, "A"},
                                                                          {2, 3, "A"},
                                                                          {2, 3, "A"},
                                                                          {4, 4, "B"},
                                                                          {5, 6, "B"},
                                                                          {6, 5, "A"},
                                                                          {7, 0, "A"},
                                                                          {7, 0, "B"}}) {
    g.edges.push_back({s, t, type, {}});
  }
  return g;
}

// Edges added after the graph is opened (a directory keeps them in its overflow lists).
const std::vector<match_test::Edge> kAdded = {{8, 9, "A", {}}, {9, 9, "A", {}}, {0, 7, "B", {}}};

EdgePattern typed(PatternDirection direction, std::vector<std::string> types) {
  EdgePattern e;
  e.direction = direction;
  // One type and several types go into different fields, so both ways of writing a pattern are
  // exercised. An empty list sets neither field, which stands for any type.
  if (types.size() == 1) e.connection_type = types.front();
  if (types.size() > 1) e.connection_types = types;
  return e;
}

// The answer straight from the edge list.
bool listed(const std::vector<match_test::Edge>& edges, std::uint32_t near, std::uint32_t far,
            PatternDirection direction, const std::vector<std::string>& types) {
  for (const match_test::Edge& e : edges) {
    const bool typed_ok =
        types.empty() || std::find(types.begin(), types.end(), e.type) != types.end();
    if (!typed_ok) continue;
    // A self-loop is forward and backward at once, so 4 -> 4 counts in all three directions.
    const bool forward = e.source == near && e.target == far;
    const bool backward = e.source == far && e.target == near;
    if (direction == PatternDirection::Outgoing && forward) return true;
    if (direction == PatternDirection::Incoming && backward) return true;
    if (direction == PatternDirection::Both && (forward || backward)) return true;
  }
  return false;
}

TEST(EdgeTest, AgreesWithTheEdgeListOnEveryBackend) {
  const match_test::Graph g = hubs();
  std::vector<match_test::Edge> all = g.edges;
  // The expected list holds the added edges too, while the graph is built from g alone and
  // receives them in the loop below. The two must stay in step.
  all.insert(all.end(), kAdded.begin(), kAdded.end());
  // An unknown type must add nothing: B with Unknown answers as B alone, and Unknown alone matches
  // no edge rather than falling back to any type, as the empty set does.
  const std::vector<std::vector<std::string>> type_sets = {
      {}, {"A"}, {"B"}, {"A", "B"}, {"B", "Unknown"}, {"Unknown"}};
  const std::vector<std::uint32_t> nodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 79};
  struct Form {
    const char* name;
    Backend backend;
    bool sorted_by_type;
  };
  for (const Form form :
       {Form{"memory", Backend::Memory, false}, Form{"mapped", Backend::Mapped, false},
        Form{"disk", Backend::Disk, false}, Form{"disk sorted by type", Backend::Disk, true}}) {
    SCOPED_TRACE(form.name);
    // Declared before the graph, so the graph is destroyed first and the directory outlives it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, form.backend, dir, form.sorted_by_type);
    for (const match_test::Edge& e : kAdded) {
      ASSERT_TRUE(backend_add_edge(graph->backend, e.source, e.target,
                                   EdgeRecord{{}, InternedKey::of(e.type)})
                      .has_value());
    }
    const GraphBackend& backend = resolve(graph->backend);
    std::size_t joined = 0;
    for (const PatternDirection direction :
         {PatternDirection::Outgoing, PatternDirection::Incoming, PatternDirection::Both}) {
      for (const auto& types : type_sets) {
        // The same EdgeTest serves all 144 pairs, so an answer that depended on an earlier pair
        // would show up here.
        const EdgeTest test(backend, direction, pattern_label_keys(typed(direction, types)));
        for (const std::uint32_t near : nodes) {
          for (const std::uint32_t far : nodes) {
            SCOPED_TRACE(std::to_string(near) + " " + std::to_string(far) + " " +
                         std::to_string(static_cast<int>(direction)) + " " +
                         std::to_string(types.size()));
            const bool expected = listed(all, near, far, direction, types);
            EXPECT_EQ(test.joins(near, far), expected);
            if (expected) ++joined;
          }
        }
      }
    }
    // With the present edges 257 of the 2592 questions per form are true: 71 outgoing, 71 incoming
    // and 115 undirected.
    EXPECT_GT(joined, 100u);
  }
}

}  // namespace
}  // namespace edge_between_tests
}  // namespace tarnel::engine::cypher
