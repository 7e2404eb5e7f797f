/*
 * Checks the number of edges one hop away from an anchor node, with optional filters on direction,
 * edge type and the type of the node at the other end. The same table of cases runs against
 * memory, mapped and disk storage, so the three must agree on each count. The first two are built
 * from slot_sample and the third from small_csr, so a change to the topology has to be made in
 * both.
 */
#include "engine/graph/cypher/exec/match/one_hop_edge_count.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine::cypher {
namespace one_hop_edge_count_tests {
namespace {

using engine::testing::kTypeA;
using engine::testing::kTypeB;

// The topology of the disk test graph: nodes 0..3 (A, A, B, B), a vacant slot 4, and
// e0: 0→1 t5  e1: 0→2 t7  e2: 0→1 t5  e3: 1→0 t7  e4: 2→2 t5 (a self-loop)  e5: 3→0 t9.
StableGraph slot_sample() {
  StableGraph g;
  for (const std::uint64_t type : {kTypeA, kTypeA, kTypeB, kTypeB, kTypeB}) {
    NodeRecord r;
    r.node_type = InternedKey(type);
    g.add_node(std::move(r));
  }
  g.remove_node(4);
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>> edges = {
      {0, 1, 5}, {0, 2, 7}, {0, 1, 5}, {1, 0, 7}, {2, 2, 5}, {3, 0, 9}};
  // Edges are added in list order, which gives them the numbers e0 to e5. The pair 0→1 appears
  // twice with the same type, and both entries count.
  for (const auto& [s, t, type] : edges) (void)g.add_edge(s, t, EdgeRecord{{}, InternedKey(type)});
  return g;
}

TEST(OneHopEdgeCount, CountsASelfLoopOnceWithoutDirection) {
  fixtures::FixtureDir dir;
  MappedGraph mapped;
  mapped.graph = slot_sample();
  // The lambda runs once, on the spot, and moves the mapped graph into its backend. The list is
  // filled by emplace_back because a braced initializer list would have to copy its elements.
  const std::vector<std::pair<const char*, GraphBackend>> backends = [&] {
    std::vector<std::pair<const char*, GraphBackend>> list;
    list.emplace_back("memory",
                      GraphBackend::memory(memory_graph_from_stable_graph(slot_sample())));
    list.emplace_back("mapped", GraphBackend::mapped(std::move(mapped)));
    list.emplace_back("disk", GraphBackend::disk(engine::testing::open_disk(
                                  dir, engine::testing::small_csr(false), false, true)));
    return list;
  }();
  struct Case {
    const char* name;
    std::uint32_t anchor;
    std::optional<Direction> direction;
    std::optional<std::uint64_t> type;
    std::optional<std::uint64_t> peer_type;
    std::uint64_t expected;
  };
  // Node 0 has e0, e1 and e2 going out and e3 and e5 coming in, hence 5; of those, e1 and e5 lead
  // to a type B node, hence 2. Node 2 has e1 coming in plus its loop e4, which would give 3
  // instead of 2 if the loop were counted from both ends.
  const std::vector<Case> cases{
      {"self-loop without direction", 2, std::nullopt, 5, std::nullopt, 1},
      {"self-loop and an incoming edge", 2, std::nullopt, std::nullopt, std::nullopt, 2},
      {"self-loop outgoing", 2, Direction::Outgoing, 5, std::nullopt, 1},
      {"self-loop incoming", 2, Direction::Incoming, 5, std::nullopt, 1},
      {"no self-loop without direction", 0, std::nullopt, std::nullopt, std::nullopt, 5},
      {"peer type filter", 0, std::nullopt, std::nullopt, kTypeB, 2},
      {"typed outgoing", 0, Direction::Outgoing, 5, std::nullopt, 2},
  };
  for (const auto& [backend_name, backend] : backends) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(backend_name) + ": " + c.name);
      const auto count = count_one_hop_edges(backend, c.anchor, c.direction, c.type, c.peer_type,
                                             Deadline::none());
      ASSERT_TRUE(count.has_value()) << count.error();
      EXPECT_EQ(*count, c.expected);
    }
  }
}

}  // namespace
}  // namespace one_hop_edge_count_tests
}  // namespace tarnel::engine::cypher
