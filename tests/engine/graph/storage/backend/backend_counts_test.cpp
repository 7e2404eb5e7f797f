/*
 * Checks that backend_edge_count gives the right total for memory, mapped, recording, disk and
 * forked backends. The slot-based ones start from the same sample graph, so they must agree on 3,
 * while the disk fixture has its own 6 edges.
 */
#include "engine/graph/storage/backend/backend_counts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/forked_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace backend_counts_tests {
namespace {

// Three nodes and four edges, the last one removed again.
StableGraph sample() {
  StableGraph g;
  for (int i = 0; i < 3; ++i) g.add_node(testing::typed_node_record(testing::kTypeA));
  // The edges get indices 0 to 3 in this order: two opposite edges and two self-loops.
  for (const auto& [s, t] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 0}, {1, 1}, {0, 0}}) {
    EXPECT_TRUE(g.add_edge(s, t, EdgeRecord{{}, InternedKey(5)}).has_value());
  }
  // Index 3 is the self-loop on node 0. A count that included removed edges would give 4 instead
  // of 3.
  EXPECT_TRUE(g.remove_edge(3).has_value());
  return g;
}

TEST(BackendCounts, EdgeTotalsFollowEveryBackendKind) {
  fixtures::FixtureDir dir;
  // The base is held through a shared pointer because the fork is made from it and goes on reading
  // it.
  auto memory = std::make_shared<MemoryGraph>(memory_graph_from_stable_graph(sample()));
  MappedGraph mapped;
  mapped.graph = sample();
  // A fork reads its base's edges.
  ForkedGraph fork = fork_memory_graph(memory);
  const GraphBackend forked = GraphBackend::forked(std::move(fork));

  struct Case {
    std::string name;
    GraphBackend backend;
    std::uint64_t edges;
  };
  std::vector<Case> cases;
  cases.push_back({"memory", GraphBackend::memory(memory_graph_from_stable_graph(sample())), 3});
  cases.push_back({"mapped", GraphBackend::mapped(std::move(mapped)), 3});
  cases.push_back(
      {"recording over memory",
       GraphBackend::recording(GraphBackend::memory(memory_graph_from_stable_graph(sample()))), 3});
  cases.push_back(
      {"disk", GraphBackend::disk(testing::open_disk(dir, testing::small_csr(false), false, true)),
       6});
  // A graph with no nodes or edges must give zero.
  cases.push_back({"empty memory", GraphBackend::memory(MemoryGraph{}), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(backend_edge_count(c.backend), c.edges);
  }
  // Nothing was added to the fork, so its 3 edges all come from the base.
  EXPECT_EQ(backend_edge_count(forked), 3u);
}

}  // namespace
}  // namespace backend_counts_tests
}  // namespace tarnel::engine
