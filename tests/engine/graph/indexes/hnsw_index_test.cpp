/*
 * Checks how a layer stores its neighbour lists and carried vectors, how nested per-slot lists
 * turn into layers and back, and that searches over small graphs match an exact scan. In a layer,
 * slots are first given rows, and lists are then written by row number; a lookup by slot goes
 * through row(), which reports an absent slot as kNoRow. The search test joins the parts: it
 * builds an index by inserts, lays its layers out again from the nested lists and expects the same
 * answers from both.
 */
#include "engine/graph/indexes/hnsw_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace hnsw_index_tests {
namespace {

using hnsw_test::Buffers;
using hnsw_test::empty_index;
using hnsw_test::random_buffers;
using Ids = std::vector<std::uint32_t>;

// Copies the ids out, since std::span has no operator== and a view into a row should not be held
// while the layer changes.
Ids ids_of(std::span<const std::uint32_t> ids) { return {ids.begin(), ids.end()}; }

TEST(HnswLayerLinks, KeepsEachRowsListWhateverItsNeighboursDo) {
  HnswLayerLinks layer(true, 4);
  for (std::uint32_t s = 0; s < 3; ++s) layer.add_row(s);
  layer.set_list(0, Ids{1, 2});
  layer.push(1, 0);
  // Four ids fill the row up to its bound of 4, and repeated ids are stored as given.
  layer.set_list(2, Ids{0, 1, 0, 1});
  layer.set_list(0, Ids{2});  // shorter: the old second id is gone
  EXPECT_EQ(ids_of(layer.list(0)), Ids{2});
  EXPECT_EQ(ids_of(layer.list(1)), Ids{0});
  EXPECT_EQ(ids_of(layer.list(2)), (Ids{0, 1, 0, 1}));
  EXPECT_EQ(layer.row(2), 2u);
  EXPECT_EQ(layer.row(3), HnswLayerLinks::kNoRow);
  EXPECT_TRUE(layer.list_of(3).empty());
  // The bound of 4 is also the capacity: rows are not made wider than the longest list allowed.
  EXPECT_EQ(layer.capacity(), 4u);
}

TEST(HnswLayerLinks, AnUpperLayerFindsItsMembersRows) {
  HnswLayerLinks layer(false, 2);
  // Rows follow the order of adding, so slots 3, 7 and 40 get rows 0, 1 and 2. Writes take a row
  // and not a slot, hence the row() calls below.
  for (const std::uint32_t s : {3u, 7u, 40u}) layer.add_row(s);
  layer.set_list(layer.row(7), Ids{3, 40});
  layer.push(layer.row(40), 7);
  EXPECT_EQ(layer.members(), (Ids{3, 7, 40}));
  EXPECT_EQ(layer.row(3), 0u);
  EXPECT_EQ(layer.row(40), 2u);
  // Slots before the first member, in the gaps between members and after the last one.
  for (const std::uint32_t absent : {0u, 4u, 8u, 41u}) {
    EXPECT_EQ(layer.row(absent), HnswLayerLinks::kNoRow) << absent;
  }
  // Slot 3 is a member with no links. list_of gives an empty list for an absent slot as well, so
  // row() is what tells the two apart.
  EXPECT_TRUE(layer.list_of(3).empty());
  EXPECT_EQ(ids_of(layer.list_of(7)), (Ids{3, 40}));
  EXPECT_EQ(ids_of(layer.list_of(40)), Ids{7});
}

// A bound above what rows hold at first: rows widen when a list needs it and keep every list.
TEST(HnswLayerLinks, RowsWidenUpToTheBoundKeepingEveryList) {
  HnswLayerLinks layer(true, 1000);
  EXPECT_EQ(layer.capacity(), 256u);
  for (std::uint32_t s = 0; s < 4; ++s) layer.add_row(s);
  layer.set_list(0, Ids{9, 8});
  layer.set_list(3, Ids{5});
  Ids long_list;
  // Pushing 600 ids passes the starting capacity of 256, so the rows must widen while the other
  // lists are already in place.
  for (std::uint32_t i = 0; i < 600; ++i) {
    layer.push(1, i);
    long_list.push_back(i);
  }
  EXPECT_GE(layer.capacity(), 600u);
  EXPECT_LE(layer.capacity(), 1000u);
  // Rows 0 and 3 lie on either side of the growing row and row 2 is empty; a widening that copied
  // with the wrong row width would disturb them.
  EXPECT_EQ(ids_of(layer.list(0)), (Ids{9, 8}));
  EXPECT_EQ(ids_of(layer.list(1)), long_list);
  EXPECT_TRUE(layer.list(2).empty());
  EXPECT_EQ(ids_of(layer.list(3)), Ids{5});
  // Equal lists are equal layers, however wide the rows.
  HnswLayerLinks narrow(true, 1000, 2);
  for (std::uint32_t s = 0; s < 4; ++s) narrow.add_row(s);
  narrow.set_list(0, Ids{9, 8});
  // The 600 ids arrive in one call here instead of one push at a time, so the rows may end at
  // another width and still have to compare equal.
  narrow.set_list(1, long_list);
  narrow.set_list(3, Ids{5});
  EXPECT_EQ(layer, narrow);
  // One link in a row that was empty is enough to make the layers differ.
  narrow.push(2, 1);
  EXPECT_NE(layer, narrow);
}

// Rows that carry a vector keep it, its norm and their list through every change of the list and
// every widening of the rows, and each vector starts on a cache line.
TEST(HnswLayerLinks, CarriedVectorsStayWithTheirRowsAsTheRowsWiden) {
  // A 64-byte cache line holds 16 floats, so these lengths cover part of a line, exactly one line,
  // and two lines with 5 floats over.
  for (const std::uint64_t dimension : {1u, 5u, 16u, 37u}) {
    SCOPED_TRACE(dimension);
    HnswLayerLinks layer(true, 40, 2);
    for (std::uint32_t s = 0; s < 3; ++s) layer.add_row(s);
    layer.set_list(0, Ids{1, 2});
    // Starts carrying when row 0 already has a list, so the rows must make room for vectors
    // without losing it.
    layer.carry_vectors(dimension);
    // Gives each slot its own values: slot 2 begins 200.5, 201.5. Dimensions stay below 100, so no
    // two slots share a value, and these floats are exact, so they can be compared with ==.
    const auto vector_of = [&](std::uint32_t s) {
      std::vector<float> v(dimension);
      for (std::uint64_t i = 0; i < dimension; ++i) v[i] = static_cast<float>(s * 100 + i) + 0.5f;
      return v;
    };
    for (std::uint32_t s = 0; s < 3; ++s) layer.set_vector(s, vector_of(s), static_cast<float>(s));
    // A row added after carrying began needs room for its vector too.
    layer.add_row(3);
    layer.set_vector(3, vector_of(3), 3.0f);
    for (std::uint32_t i = 0; i < 30; ++i) layer.push(2, i);  // widens the rows twice
    layer.set_list(1, Ids{0});
    EXPECT_GE(layer.capacity(), 30u);
    EXPECT_EQ(ids_of(layer.list(0)), (Ids{1, 2}));
    EXPECT_EQ(ids_of(layer.list(1)), Ids{0});
    EXPECT_EQ(layer.list(2).size(), 30u);
    EXPECT_TRUE(layer.list(3).empty());
    for (std::uint32_t s = 0; s < 4; ++s) {
      const float* v = layer.vector(s);
      EXPECT_EQ(std::vector<float>(v, v + dimension), vector_of(s)) << s;
      EXPECT_EQ(layer.norm(s), static_cast<float>(s)) << s;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v) % 64, 0u) << s;
    }
    // The carried vectors do not count in the layer's equality, and can be dropped again.
    HnswLayerLinks plain = layer;
    plain.carry_vectors(0);
    EXPECT_EQ(plain.vector_dimension(), 0u);
    EXPECT_EQ(plain, layer);
    EXPECT_EQ(ids_of(plain.list(2)), ids_of(layer.list(2)));
  }
}

TEST(HnswLayersFromLists, LaysOutTheStoredListsAndGivesThemBack) {
  struct Case {
    const char* name;
    std::uint64_t m;
    std::vector<std::uint8_t> levels;
    HnswNestedLists lists;
    std::size_t layer_count;
  };
  // The layer count is the highest level plus one, or 0 without slots. In the two-level case layer
  // 0 holds all four slots and layer 1 holds slots 0 and 3, which link to each other there.
  const std::vector<Case> cases{
      {"no slot", 2, {}, {}, 0},
      {"one slot", 2, {0}, {{{}}}, 1},
      {"one slot on three layers", 2, {2}, {{{}, {}, {}}}, 3},
      {"two levels", 2, {1, 0, 0, 1}, {{{1, 2, 3}, {3}}, {{0}}, {{0, 3}}, {{2}, {0}}}, 2},
      {"a slot named twice", 3, {0, 0}, {{{1, 1}}, {{0}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layers = hnsw_layers_from_lists(c.m, c.levels, c.lists);
    ASSERT_TRUE(layers.has_value());
    EXPECT_EQ(layers->size(), c.layer_count);
    // The levels and layers, with M, are enough to read the lists back; node_count is not set
    // here.
    HnswIndex index;
    index.m = c.m;
    index.levels = c.levels;
    index.layers = *layers;
    EXPECT_EQ(hnsw_nested_lists(index), c.lists);
  }
}

TEST(HnswLayersFromLists, RefusesListsThatDoNotMatchTheLevelsOrBounds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> levels;
    HnswNestedLists lists;
  };
  // With M 2 the limits are 4 ids on layer 0 and 2 above, so five and three ids are each one too
  // many. A slot of level L must bring exactly L + 1 lists.
  const std::vector<Case> cases{
      {"a slot without levels", {0}, {{{}}, {{}}}},
      {"fewer lists than the level", {1, 0}, {{{1}}, {{0}}}},
      {"more lists than the level", {0, 0}, {{{1}, {}}, {{0}}}},
      {"layer 0 beyond 2 × M", {0}, {{{1, 2, 3, 4, 5}}}},
      {"layer 1 beyond M", {1}, {{{}, {1, 2, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(hnsw_layers_from_lists(2, c.levels, c.lists).has_value());
  }
}

// The k nearest of a small index equal an exact scan's (ef covers every slot and no list is pruned
// below a slot's reach), and the index laid out again from its stored lists answers the same.
TEST(HnswKnnSearch, SmallSetsAnswerAsAnExactScanBeforeAndAfterTheirListsAreStored) {
  const auto vectors = [](std::vector<std::vector<float>> rows) {
    Buffers b;
    // Set by hand so that the case without rows still has a dimension.
    b.dimension = 3;
    for (const auto& row : rows) b.add(row);
    return b;
  };
  struct Case {
    const char* name;
    Buffers buffers;
  };
  const std::vector<Case> cases{
      {"no slot", vectors({})},
      {"one slot", vectors({{1, 2, 3}})},
      {"two duplicates", vectors({{1, 0, 0}, {1, 0, 0}})},
      {"only duplicates", vectors(std::vector<std::vector<float>>(7, {0.5f, -1, 2}))},
      {"duplicates among others",
       vectors({{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {2, 2, 2}})},
      {"nine random", random_buffers(9, 3, 31)},
  };
  const Buffers queries = vectors({{1, 0, 0}, {0.5f, -1, 2}, {-3, 1, 0.25f}, {0, 0, 1}});
  for (const Case& c : cases) {
    for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
      SCOPED_TRACE(std::string(c.name) + ", metric " + std::to_string(metric));
      const Buffers& b = c.buffers;
      const std::uint64_t slots = b.norms.size();
      // M 4 allows 8 links on layer 0, and the largest set has 9 slots, so a slot can link to all
      // 8 others there.
      HnswIndex index = empty_index(metric, 3, 4, 16, 16, 5);
      for (std::uint64_t s = 0; s < slots; ++s) {
        ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, 3));
      }
      HnswIndex stored = index;
      stored.layers =
          hnsw_layers_from_lists(index.m, index.levels, hnsw_nested_lists(index)).value();
      EXPECT_EQ(stored, index);
      const auto view = b.view(metric);
      for (std::uint32_t q = 0; q < queries.norms.size(); ++q) {
        const auto query = queries.view(metric).vector(q);
        const float norm = queries.norms[q];
        const auto found = hnsw_knn_search(index, query, 5, std::nullopt, norm, view);
        EXPECT_EQ(hnsw_knn_search(stored, query, 5, std::nullopt, norm, view), found);
        std::vector<float> exact;
        for (std::uint32_t s = 0; s < slots; ++s) {
          exact.push_back(hnsw_query_distance(view, query, norm, s));
        }
        std::sort(exact.begin(), exact.end());
        // Sets of fewer than five slots keep their own size; a plain resize to 5 would pad the
        // expected distances with zeros.
        exact.resize(std::min<std::size_t>(exact.size(), 5));
        // Distances are compared in place of slots, because duplicate vectors tie and the scan
        // does not say which of them should be returned.
        std::vector<float> distances;
        Ids seen;
        for (const HnswCandidate& hit : found) {
          distances.push_back(hit.distance);
          EXPECT_EQ(hit.distance, hnsw_query_distance(view, query, norm, hit.slot));
          seen.push_back(hit.slot);
        }
        // The hits are not sorted first, so this also checks that the search returns them nearest
        // first.
        EXPECT_EQ(distances, exact);
        std::sort(seen.begin(), seen.end());
        // Once sorted, a repeated slot would stand next to itself. With duplicate vectors the
        // distances alone could not reveal a slot returned twice.
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
      }
    }
  }
}

}  // namespace
}  // namespace hnsw_index_tests
}  // namespace tarnel::engine
