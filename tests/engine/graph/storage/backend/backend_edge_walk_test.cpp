// The ranged edge walk: ranges that cover the edge index bound meet the edges of the whole walk,
// in its order, on every backend kind, with vacant slots, deleted and appended disk edges.

#include "engine/graph/storage/backend/backend_edge_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace backend_edge_walk_tests {
namespace {

using Met = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>>;

// Four nodes and seven edges of two types, the second and the last removed again: slots 1 and 6
// are vacant.
StableGraph slot_sample() {
  StableGraph g;
  for (int i = 0; i < 4; ++i) g.add_node(testing::typed_node_record(testing::kTypeA));
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>> edges = {
      {0, 1, 5}, {1, 2, 7}, {2, 2, 5}, {3, 0, 7}, {0, 1, 5}, {2, 3, 9}, {1, 0, 5}};
  for (const auto& [s, t, type] : edges) {
    EXPECT_TRUE(g.add_edge(s, t, EdgeRecord{{}, InternedKey(type)}).has_value());
  }
  // Both removals come after the last add, so the remaining edges keep the order of their indices
  // 0, 2, 3, 4 and 5. One gap lies inside the range and the other at its end.
  EXPECT_TRUE(g.remove_edge(1).has_value());
  EXPECT_TRUE(g.remove_edge(6).has_value());
  return g;
}

// Collects the edges of the unranged walk in the order they are met, as source, target and type.
// Order matters to the comparisons, and duplicates are kept, since 0 to 1 with type 5 occurs
// twice.
Met whole_walk(const GraphBackend& backend) {
  Met met;
  backend_live_edges(backend, [&](std::uint32_t s, std::uint32_t t, InternedKey type) {
    met.emplace_back(s, t, type.value());
  });
  return met;
}

Met ranged_walk(const GraphBackend& backend, const std::vector<std::uint64_t>& cuts) {
  Met met;
  // Neighbouring cuts form half-open ranges, so an edge at a shared cut is met once. Cuts {0, 2,
  // 2, 6} walk 0 to 2, an empty range, then 2 to 6. Writing the test as i + 1 < size also keeps an
  // empty list of cuts from wrapping below zero.
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // This visitor returns nothing, which lets the walk run to the end of its range; one that
    // returns bool can stop it early.
    backend_live_edges_in(backend, cuts[i], cuts[i + 1],
                          [&](std::uint32_t s, std::uint32_t t, InternedKey type) {
                            met.emplace_back(s, t, type.value());
                          });
  }
  return met;
}

struct Case {
  std::string name;
  GraphBackend backend;
  Met expected;
};

// Builds the backends with their expected edges written out by hand. Each disk graph gets its own
// directory, which the caller declares before using the cases so that it outlives them.
std::vector<Case> cases(const fixtures::FixtureDir& plain_dir,
                        const fixtures::FixtureDir& deleted_dir) {
  std::vector<Case> out;
  const Met slot_edges = {{0, 1, 5}, {2, 2, 5}, {3, 0, 7}, {0, 1, 5}, {2, 3, 9}};
  out.push_back(
      {"memory", GraphBackend::memory(memory_graph_from_stable_graph(slot_sample())), slot_edges});
  MappedGraph mapped;
  mapped.graph = slot_sample();
  out.push_back({"mapped", GraphBackend::mapped(std::move(mapped)), slot_edges});
  // Stored edges read in place, then one appended after opening.
  auto plain = testing::open_disk(plain_dir, testing::small_csr(false), false, false);
  // The appended edge must come after the six stored ones, so 3 to 1 is last in the expected list.
  // It is added before the graph is moved into its backend.
  testing::append_edge(*plain, 3, 1, 7);
  out.push_back({"disk",
                 GraphBackend::disk(std::move(plain)),
                 {{0, 1, 5}, {0, 2, 7}, {0, 1, 5}, {1, 0, 7}, {2, 2, 5}, {3, 0, 9}, {3, 1, 7}}});
  // A deleted stored edge sends the walk through the per-edge reads.
  auto deleted = testing::open_disk(deleted_dir, testing::small_csr(false), false, false);
  // Indices 1 and 4 are the stored edges 0 to 2 and 2 to 2. Four stored edges remain, followed by
  // the appended one.
  deleted->deleted_edges.insert(1);
  deleted->deleted_edges.insert(4);
  testing::append_edge(*deleted, 2, 0, 5);
  out.push_back({"disk with deleted edges",
                 GraphBackend::disk(std::move(deleted)),
                 {{0, 1, 5}, {0, 1, 5}, {1, 0, 7}, {3, 0, 9}, {2, 0, 5}}});
  return out;
}

TEST(BackendEdgeWalk, RangesCoveringTheBoundMeetTheWholeWalkInOrder) {
  fixtures::FixtureDir plain_dir;
  fixtures::FixtureDir deleted_dir;
  for (const Case& c : cases(plain_dir, deleted_dir)) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whole_walk(c.backend), c.expected);
    // Cuts are positions in the edge index, not counts of live edges. A cut may therefore fall on
    // a vacant or deleted position, and no edge may be lost or met twice there.
    const std::uint64_t bound = backend_edge_walk_bound(c.backend);
    EXPECT_EQ(ranged_walk(c.backend, {0, bound}), c.expected);
    // A range past the bound ends at it.
    EXPECT_EQ(ranged_walk(c.backend, {0, bound + 9}), c.expected);
    for (std::uint64_t first = 0; first <= bound; ++first) {
      // Starting second at first includes equal cuts, which give empty ranges, as do cuts at 0 and
      // at the bound. A bound of 6 would give 28 pairs.
      for (std::uint64_t second = first; second <= bound; ++second) {
        SCOPED_TRACE(::testing::Message() << "cuts " << first << ", " << second);
        EXPECT_EQ(ranged_walk(c.backend, {0, first, second, bound}), c.expected);
      }
    }
    // A range that starts at the bound meets nothing, even though it ends beyond it.
    EXPECT_TRUE(ranged_walk(c.backend, {bound, bound + 3}).empty());
  }
}

TEST(BackendEdgeWalk, AVisitorReturningFalseStopsTheRange) {
  fixtures::FixtureDir plain_dir;
  fixtures::FixtureDir deleted_dir;
  for (const Case& c : cases(plain_dir, deleted_dir)) {
    SCOPED_TRACE(c.name);
    Met met;
    backend_live_edges_in(c.backend, 0, backend_edge_walk_bound(c.backend),
                          [&](std::uint32_t s, std::uint32_t t, InternedKey type) {
                            met.emplace_back(s, t, type.value());
                            // The edge is recorded before the check, so the first call returns
                            // true with one edge held and the second returns false with two. The
                            // edge that stops the walk is thus still in the result.
                            return met.size() < 2;
                          });
    // Taking two from the front is valid because the expected lists have at least five edges.
    EXPECT_EQ(met, Met(c.expected.begin(), c.expected.begin() + 2));
  }
}

}  // namespace
}  // namespace backend_edge_walk_tests
}  // namespace tarnel::engine
