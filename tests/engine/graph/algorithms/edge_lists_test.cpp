// Edge lists from the split edge walk: the lists of one walk on the calling thread, entry for
// entry, whatever the number of ranges, on every backend; incoming and both-ends lists by hand.

#include "engine/graph/algorithms/edge_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine::algorithms {
namespace edge_lists_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::on_every_backend;
using algorithm_test::TypedEdge;
using Lists = std::vector<std::vector<std::uint32_t>>;

// The flat form keeps list v in entries from offsets[v] up to, but not including, offsets[v + 1],
// so n lists need n + 1 offsets. With offsets {0, 2, 2, 3}, list 0 takes two entries, list 1 is
// empty and list 2 takes one. At least one offset must be present, because size() - 1 wraps around
// on an empty array.
Lists lists_of(const EdgeLists& built) {
  Lists out(built.offsets.size() - 1);
  for (std::size_t v = 0; v + 1 < built.offsets.size(); ++v) {
    out[v].assign(built.entries.begin() + static_cast<std::ptrdiff_t>(built.offsets[v]),
                  built.entries.begin() + static_cast<std::ptrdiff_t>(built.offsets[v + 1]));
  }
  return out;
}

// Both members are indexed by local index, the position of a node in the scope passed to build,
// not by its number in the graph.
struct Built {
  Lists lists;
  std::vector<std::uint32_t> out_degree;
};

Built build(const DirGraph& graph, std::span<const std::uint32_t> nodes,
            const ConnectionTypeKeys* keys, EdgeListSides sides, bool pooled,
            std::uint64_t ranges) {
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  EdgeListsRequest request;
  request.local = local;
  request.nodes = nodes.size();
  request.keys = keys;
  request.sides = sides;
  request.out_degrees = true;
  request.pooled = pooled;
  request.ranges = ranges;
  const std::optional<EdgeLists> built = build_edge_lists(graph, request, CallDeadline{});
  // ASSERT_TRUE compiles only in functions that return void, so the failure is recorded here and
  // the early return below keeps an empty optional from being read.
  EXPECT_TRUE(built.has_value());
  if (!built) return {};
  return {lists_of(*built), {built->out_degree.begin(), built->out_degree.end()}};
}

// Six nodes; R and S edges with parallel edges, self-loops and edges both ways.
const std::vector<TypedEdge> kEdges = {{0, 1}, {2, 1, "S"}, {1, 1},      {3, 1}, {0, 1},
                                       {1, 0}, {4, 4, "S"}, {5, 1},      {2, 3}, {3, 2},
                                       {4, 0}, {1, 5, "S"}, {0, 1, "S"}, {5, 5}};

TEST(EdgeLists, IncomingAndBothEndsListsFollowTheWalk) {
  on_every_backend(graph_of(6, kEdges), [](const DirGraph& graph) {
    // Node 3 is out of scope; only R edges count.
    const std::vector<std::uint32_t> nodes = {0, 1, 2, 4, 5};
    const ConnectionTypeKeys keys = {InternedKey::of("R")};
    // Incoming lists keep parallel edges and self-loops in walk order: node 1 gets 0, 1, 0, 4 from
    // 0→1, 1→1, the second 0→1 and 5→1. The edge 3→1 drops out with node 3, and 2→1 because its
    // type is S.
    const Built incoming = build(graph, nodes, &keys, EdgeListSides::Incoming, false, 0);
    // Local indices: 0→0, 1→1, 2→2, 4→3, 5→4.
    EXPECT_EQ(incoming.lists, (Lists{{1, 3}, {0, 1, 0, 4}, {}, {}, {4}}));
    EXPECT_EQ(incoming.out_degree, (std::vector<std::uint32_t>{2, 2, 0, 1, 2}));
    // With both ends, an edge enters the lists of its two nodes, but self-loops are left out of
    // the lists and the out-degrees alike. Nodes 1 and 5 therefore go from out-degree 2 to 1, as
    // 1→1 and 5→5 no longer count.
    const Built both = build(graph, nodes, &keys, EdgeListSides::BothEnds, false, 0);
    EXPECT_EQ(both.lists, (Lists{{1, 1, 1, 3}, {0, 0, 0, 4}, {}, {0}, {1}}));
    EXPECT_EQ(both.out_degree, (std::vector<std::uint32_t>{2, 1, 0, 1, 1}));
  });
}

TEST(EdgeLists, SplitWalksGiveTheListsOfOneWalk) {
  on_every_backend(graph_of(6, kEdges), [](const DirGraph& graph) {
    const std::vector<std::uint32_t> all = {0, 1, 2, 3, 4, 5};
    const std::vector<std::uint32_t> some = {1, 2, 3, 5};
    const ConnectionTypeKeys keys = {InternedKey::of("R")};
    for (const EdgeListSides sides : {EdgeListSides::Incoming, EdgeListSides::BothEnds}) {
      for (const auto* scope : {&all, &some}) {
        // The cast gives both elements the same type; a bare nullptr next to &keys would leave the
        // braced list without a type to deduce.
        for (const ConnectionTypeKeys* filter :
             {static_cast<const ConnectionTypeKeys*>(nullptr), &keys}) {
          const Built alone = build(graph, *scope, filter, sides, false, 0);
          // kEdges holds 14 edges, so 14 asks for as many ranges as edges and 40 for more than
          // there are; 3 and 5 do not divide 14 evenly.
          for (const std::uint64_t ranges : {0, 1, 2, 3, 5, 14, 40}) {
            SCOPED_TRACE(::testing::Message()
                         << "sides " << static_cast<int>(sides) << ", " << scope->size()
                         << " nodes, filter " << (filter != nullptr) << ", ranges " << ranges);
            const Built split = build(graph, *scope, filter, sides, true, ranges);
            EXPECT_EQ(split.lists, alone.lists);
            EXPECT_EQ(split.out_degree, alone.out_degree);
          }
        }
      }
    }
  });
}

TEST(EdgeLists, SplitWalksSkipDeletedAndMeetAppendedDiskEdges) {
  fixtures::FixtureDir dir;
  auto disk = testing::open_disk(dir, testing::small_csr(false), false, false);
  // The deletion and the append come before the store is moved into the graph, so the walk meets a
  // gap at edge 2 and an extra edge, e6, after the original ones.
  disk->deleted_edges.insert(2);
  testing::append_edge(*disk, 2, 1, 5);
  DirGraph graph(new_graph());
  graph.backend = GraphBackend::disk(std::move(disk));
  const std::vector<std::uint32_t> nodes = {0, 1, 2, 3};
  // e0: 0→1 t5, e1: 0→2 t7, (e2 deleted), e3: 1→0 t7, e4: 2→2 t5, e5: 3→0 t9, e6: 2→1 t5.
  const Lists expected = {{1, 3}, {0, 2}, {0, 2}, {}};
  for (const std::uint64_t ranges : {1, 2, 3, 7}) {
    SCOPED_TRACE(ranges);
    const Built split = build(graph, nodes, nullptr, EdgeListSides::Incoming, true, ranges);
    EXPECT_EQ(split.lists, expected);
    const Built both = build(graph, nodes, nullptr, EdgeListSides::BothEnds, true, ranges);
    // The self-loop 2→2 put a 2 into node 2's incoming list above but is absent here, and node 2
    // has out-degree 1 from the appended 2→1 alone.
    EXPECT_EQ(both.lists, (Lists{{1, 2, 1, 3}, {0, 0, 2}, {0, 1}, {0}}));
    EXPECT_EQ(both.out_degree, (std::vector<std::uint32_t>{2, 1, 1, 1}));
  }
}

}  // namespace
}  // namespace edge_lists_tests
}  // namespace tarnel::engine::algorithms
