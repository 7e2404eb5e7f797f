/*
 * Grows small HNSW graphs through hnsw_insert_incremental and hnsw_relink_incremental and checks
 * the lists, levels, entry point and error texts that result. Slots go in from 0 upwards, because
 * an insert accepts just the next contiguous slot, and both calls read the vector and norm buffers
 * handed to them. A shared structural check compares the layers with the levels after inserts and
 * after a relink. The refusal tests take a valid index, or lay one out by hand, and break a
 * condition so that one particular error answers.
 */
#include "engine/graph/indexes/hnsw_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace hnsw_build_tests {
namespace {

using hnsw_test::Buffers;
using hnsw_test::empty_index;
using hnsw_test::random_buffers;

// Inserts slots 0 to slots - 1 in order. Each insert gets the full buffers, so b may hold more
// vectors than the index takes: the refusal cases build 4 slots from 5 vectors and keep the last
// one for the next insert.
HnswIndex built(const Buffers& b, std::uint8_t metric, std::uint64_t slots, std::uint64_t m = 4,
                std::uint64_t seed = 7) {
  HnswIndex index = empty_index(metric, b.dimension, m, 32, 16, seed);
  for (std::uint64_t s = 0; s < slots; ++s) {
    const auto done = hnsw_insert_incremental(index, s, b.vectors, b.norms, b.dimension);
    // GoogleTest evaluates the streamed operand just when the check fails, so error() is not read
    // from a result that holds a value.
    EXPECT_TRUE(done.has_value()) << done.error();
  }
  return index;
}

// Slot s's list on `layer`.
std::vector<std::uint32_t> list_of(const HnswIndex& index, std::uint32_t s, std::uint64_t layer) {
  const auto ids = index.layers.at(layer).list_of(s);
  return {ids.begin(), ids.end()};
}

// Checks the rules that tie levels, layers and entry point together. Sizes come first with ASSERT,
// since the later lines index by them; a failed ASSERT leaves this helper but not the calling
// test.
void expect_well_formed(const HnswIndex& index) {
  ASSERT_EQ(index.levels.size(), index.node_count);
  ASSERT_EQ(index.layers.size(), index.max_level + 1);
  ASSERT_TRUE(index.entry_point.has_value());
  EXPECT_EQ(index.levels[*index.entry_point], index.max_level);
  for (std::size_t layer = 0; layer < index.layers.size(); ++layer) {
    std::uint64_t members = 0;
    // A slot of level L has a row on each layer from 0 to L, and the comparison adds 1 when it
    // holds. Levels {1, 0, 1} give three members on layer 0 and two on layer 1.
    for (std::uint32_t s = 0; s < index.node_count; ++s) members += index.levels[s] >= layer;
    EXPECT_EQ(index.layers[layer].row_count(), members) << layer;
  }
  const HnswNestedLists lists = hnsw_nested_lists(index);
  for (std::uint32_t s = 0; s < index.node_count; ++s) {
    ASSERT_EQ(lists[s].size(), index.levels[s] + 1u) << s;
    for (std::size_t layer = 0; layer < lists[s].size(); ++layer) {
      ASSERT_NE(index.layers[layer].row(s), HnswLayerLinks::kNoRow) << s;
      const auto& list = lists[s][layer];
      // Layer 0 allows twice the links of the layers above: with M 4, up to 8 ids there and 4
      // elsewhere.
      EXPECT_LE(list.size(), layer == 0 ? 2 * index.m : index.m) << s;
      for (const std::uint32_t n : list) {
        EXPECT_NE(n, s);
        ASSERT_LT(n, index.node_count);
        // A neighbour has to be on the layer itself, or a walk that follows the link would find no
        // row for it there.
        EXPECT_GE(index.levels[n], layer);
      }
    }
  }
}

TEST(HnswLevels, DrawsFromTheSeedAndTheCounter) {
  // floor(-ln u / ln M) of one SplitMix64 step from (draws × 0x2545f4914f6cdd1d) XOR seed.
  struct Case {
    const char* name;
    std::uint64_t m;
    std::vector<std::uint8_t> expected;
  };
  // Both cases draw from the same seed, so they see the same u values. ln 4 is twice ln 2, so each
  // M 4 level is the M 2 level halved and rounded down: 1, 0, 3 becomes 0, 0, 1.
  const std::vector<Case> cases{
      {"M 2", 2, {1, 0, 3, 0, 0, 0, 0, 1, 2, 3, 1, 1, 0, 0, 1, 0}},
      {"M 4", 4, {0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HnswIndex index = empty_index(kMetricEuclidean, 2, c.m);
    std::vector<std::uint8_t> levels;
    // Each draw advances insertion_count, which feeds the next draw, so repeated calls on one
    // index give the sequence; an extra draw would shift the levels after it.
    for (std::size_t i = 0; i < c.expected.size(); ++i) levels.push_back(hnsw_draw_level(index));
    EXPECT_EQ(levels, c.expected);
    EXPECT_EQ(index.insertion_count, c.expected.size());
  }
}

TEST(HnswLevels, ALevelBeyondOneByteIsCutBeforeItIsStored) {
  // This seed makes the first draw's u exactly 0: -ln u is 708.39..., level 1022 for M 2.
  Buffers b = random_buffers(3, 2, 1);
  HnswIndex index = empty_index(kMetricEuclidean, 2, 2, 8, 8, 0x61c8864680b583ebULL);
  ASSERT_TRUE(hnsw_insert_incremental(index, 0, b.vectors, b.norms, 2));
  // Narrowing 1022 to a byte would leave 254, so the level is capped at 255 instead. max_level has
  // to take the capped value too, or the entry point would sit below the top layer.
  EXPECT_EQ(index.levels[0], 255);
  EXPECT_EQ(index.max_level, 255u);
  ASSERT_TRUE(hnsw_insert_incremental(index, 1, b.vectors, b.norms, 2));
  ASSERT_TRUE(hnsw_insert_incremental(index, 2, b.vectors, b.norms, 2));
  expect_well_formed(index);
}

TEST(HnswInsert, TheFirstSlotBecomesTheEntryPointAndLinksNothing) {
  Buffers b = random_buffers(1, 3, 2);
  HnswIndex index = empty_index(kMetricCosine, 3, 2);
  ASSERT_TRUE(hnsw_insert_incremental(index, 0, b.vectors, b.norms, 3));
  EXPECT_EQ(index.entry_point, 0u);
  EXPECT_EQ(index.max_level, 1u);  // the first draw of seed 7 with M 2
  EXPECT_EQ(index.levels, std::vector<std::uint8_t>{1});
  // Level 1 gives the slot a list on layer 0 and one on layer 1, both empty because there is no
  // other slot to link.
  EXPECT_EQ(hnsw_nested_lists(index), (HnswNestedLists{{{}, {}}}));
  EXPECT_EQ(index.node_count, 1u);
}

TEST(HnswInsert, TheSameSeedAndOrderBuildTheSameGraph) {
  const Buffers b = random_buffers(300, 8, 3);
  for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
    SCOPED_TRACE(static_cast<int>(metric));
    const HnswIndex first = built(b, metric, 300);
    const HnswIndex second = built(b, metric, 300);
    EXPECT_EQ(first, second);
    expect_well_formed(first);
    // Seed 8 in place of 7 must give an unequal index, which keeps the equality above from passing
    // on a comparison that accepts anything.
    EXPECT_NE(first, built(b, metric, 300, 4, 8));
  }
}

TEST(HnswRelink, RebuildsTheSlotsOwnListsFromItsNewVector) {
  // Two clusters far apart; slot 0 starts in the first and moves to the second.
  Buffers b;
  b.dimension = 2;
  for (int i = 0; i < 20; ++i) b.add(std::vector<float>{0.01f * i, 0.0f});
  for (int i = 0; i < 20; ++i) b.add(std::vector<float>{100.0f + 0.01f * i, 0.0f});
  HnswIndex index = built(b, kMetricEuclidean, 40);
  const auto in_second = [](std::uint32_t n) { return n >= 20; };
  const auto before = list_of(index, 0, 0);
  EXPECT_TRUE(std::none_of(before.begin(), before.end(), in_second));
  // Slots that name slot 0 on layer 0 before the move. The relink rebuilds slot 0's own list and
  // is not expected to hunt down these links.
  std::vector<std::uint32_t> named_before;
  for (std::uint32_t s = 1; s < 40; ++s) {
    const auto l = list_of(index, s, 0);
    if (std::find(l.begin(), l.end(), 0u) != l.end()) named_before.push_back(s);
  }
  // The new point lies between slot 20 at 100.0 and slot 21 at 100.01. Its y stays 0, so the norm
  // equals x, and the norm must change together with the vector.
  b.vectors[0] = 100.005f;
  b.norms[0] = 100.005f;
  ASSERT_TRUE(hnsw_relink_incremental(index, 0, b.vectors, b.norms, 2));
  const auto after = list_of(index, 0, 0);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), in_second));
  // all_of holds on an empty list, so the check above needs this one to mean anything.
  EXPECT_FALSE(after.empty());
  // Old back-links elsewhere stay.
  for (const std::uint32_t s : named_before) {
    // Slots from 20 up can become slot 0's new neighbours, whose lists the relink may change, so
    // the expectation covers the first cluster alone.
    if (s >= 20) continue;
    const auto l = list_of(index, s, 0);
    EXPECT_NE(std::find(l.begin(), l.end(), 0u), l.end()) << s;
  }
  expect_well_formed(index);
  EXPECT_EQ(index.node_count, 40u);
  // A relink adds no slot and draws no level, so both counters stay at 40.
  EXPECT_EQ(index.insertion_count, 40u);
}

TEST(HnswValidation, RefusesBrokenIndexesAndArgumentsWithoutChangingTheIndex) {
  const Buffers b = random_buffers(5, 2, 4);
  // Four slots from five vectors: slot 4 is the valid next insert and its vector is present, so an
  // undamaged case would succeed.
  const HnswIndex good = built(b, kMetricEuclidean, 4);
  // Eight floats and four norms agree with each other at dimension 2 but end at slot 3, so the
  // missing slot 4 is the sole complaint.
  const std::span<const float> four_vectors(b.vectors.data(), 8);
  const std::span<const float> four_norms(b.norms.data(), 4);
  struct Case {
    const char* name;
    std::function<void(HnswIndex&)> damage;
    bool relink;
    std::uint64_t slot;
    std::span<const float> vectors;
    std::span<const float> norms;
    std::uint64_t dimension;
    std::string expected;
  };
  const auto none = [](HnswIndex&) {};
  const std::span<const float> v(b.vectors);
  const std::span<const float> n(b.norms);
  // Where an argument must reach a later check, the rest is kept consistent. The dimension 0 cases
  // also zero the index's own dimension, so that the two agree and no mismatch is reported. Nine
  // floats at dimension 2 are four and a half vectors, and an m of 2^63 doubles to 2^64, one past
  // what 64 bits hold.
  const std::vector<Case> cases{
      {"m 1", [](auto& i) { i.m = 1; }, false, 4, v, n, 2,
       "HNSW tuning parameters are outside their valid range"},
      {"ef_construction 0", [](auto& i) { i.ef_construction = 0; }, true, 1, v, n, 2,
       "HNSW tuning parameters are outside their valid range"},
      {"ef_search 0", [](auto& i) { i.ef_search = 0; }, false, 4, v, n, 2,
       "HNSW tuning parameters are outside their valid range"},
      {"m 2^63", [](auto& i) { i.m = std::uint64_t{1} << 63; }, false, 4, v, n, 2,
       "HNSW layer-zero degree bound overflows usize"},
      {"levels one too long", [](auto& i) { i.levels.push_back(0); }, false, 4, v, n, 2,
       "HNSW incremental topology cardinalities are inconsistent"},
      {"lists dropped", [](auto& i) { i.layers.clear(); }, true, 1, v, n, 2,
       "HNSW incremental topology cardinalities are inconsistent"},
      {"a layer-zero row short", [](auto& i) { i.layers[0] = HnswLayerLinks(true, 8); }, false, 4,
       v, n, 2, "HNSW incremental topology cardinalities are inconsistent"},
      {"draws behind", [](auto& i) { i.insertion_count -= 1; }, true, 1, v, n, 2,
       "HNSW incremental topology cardinalities are inconsistent"},
      {"entry point beyond the slots", [](auto& i) { i.entry_point = 4; }, false, 4, v, n, 2,
       "HNSW incremental entry-point state is inconsistent"},
      {"no entry point with slots", [](auto& i) { i.entry_point.reset(); }, false, 4, v, n, 2,
       "HNSW incremental entry-point state is inconsistent"},
      {"entry point below the top", [](auto& i) { i.max_level += 1; }, true, 1, v, n, 2,
       "HNSW entry point does not participate in the maximum layer"},
      {"insert: other dimension", none, false, 4, v, n, 3,
       "dimension mismatch on incremental insert"},
      {"insert: dimension 0", [](auto& i) { i.dimension = 0; }, false, 4, v, n, 0,
       "incremental insert requires a non-zero dimension"},
      {"insert: slot 5 into 4", none, false, 5, v, n, 2,
       "incremental insert slot must be the next contiguous slot"},
      {"insert: 4·d + 1 floats", none, false, 4, v.first(9), n, 2,
       "incremental insert vector buffer has a partial vector"},
      {"insert: one norm short", none, false, 4, v, n.first(4), 2,
       "incremental insert vector and norm cardinalities differ"},
      {"insert: buffers end before the slot", none, false, 4, four_vectors, four_norms, 2,
       "incremental insert buffers do not contain the new slot"},
      {"relink: other dimension", none, true, 1, v, n, 3, "dimension mismatch on relink"},
      {"relink: dimension 0", [](auto& i) { i.dimension = 0; }, true, 1, v, n, 0,
       "relink requires a non-zero dimension"},
      {"relink: slot 4 of 4", none, true, 4, v, n, 2, "relink slot is outside the topology"},
      {"relink: partial vector", none, true, 1, v.first(9), n, 2,
       "relink vector buffer has a partial vector"},
      {"relink: one norm short", none, true, 1, v, n.first(4), 2,
       "relink vector and norm cardinalities differ"},
      {"relink: buffers short of the topology", none, true, 1, v.first(6), n.first(3), 2,
       "relink buffers do not cover the topology"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HnswIndex index = good;
    c.damage(index);
    // Taken after the damage, so the comparison below shows that a refused call leaves the index
    // as it got it, without a partial repair.
    const HnswIndex before = index;
    const auto done = c.relink
                          ? hnsw_relink_incremental(index, c.slot, c.vectors, c.norms, c.dimension)
                          : hnsw_insert_incremental(index, c.slot, c.vectors, c.norms, c.dimension);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.expected);
    EXPECT_EQ(index, before);
  }
}

TEST(HnswValidation, RelinkingSlotThreeOfAThreeSlotIndexIsOutsideTheTopology) {
  const Buffers b = random_buffers(3, 2, 5);
  HnswIndex three = built(b, kMetricEuclidean, 3);
  // Slot 3 equals the slot count: the next slot for an insert, but one past the last slot that a
  // relink can name.
  const auto outside = hnsw_relink_incremental(three, 3, b.vectors, b.norms, 2);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error(), "relink slot is outside the topology");
}

// Slots 0 and 2 on layers 0 and 1, slot 1 on layer 0 only; slot 0's layer-1 list names slot 1,
// which has no list there, so linking slot 2 on layer 1 meets a neighbour outside the topology.
TEST(HnswValidation, ANeighbourWithoutTheLayerIsAnInternalError) {
  Buffers b;
  b.dimension = 2;
  for (const float x : {0.0f, 1.0f, 2.0f}) b.add(std::vector<float>{x, 0.0f});
  HnswIndex index = empty_index(kMetricEuclidean, 2);
  index.levels = {1, 0, 1};
  // The layout accepts slot 0's layer-1 link to slot 1, although slot 1 has level 0, so the broken
  // link survives until a relink walks over it.
  index.layers = *hnsw_layers_from_lists(index.m, index.levels, {{{1, 2}, {1}}, {{0}}, {{0}, {}}});
  index.node_count = 3;
  // Count, draws, entry point and top level are set to agree with the levels, so the checks made
  // up front pass and the error comes from the linking itself.
  index.insertion_count = 3;
  index.entry_point = 0;
  index.max_level = 1;
  const auto done = hnsw_relink_incremental(index, 2, b.vectors, b.norms, 2);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "internal error: an HNSW neighbour lies outside the topology");

  // Slot 2's level says 1, but it has no list there.
  index.layers = *hnsw_layers_from_lists(index.m, std::vector<std::uint8_t>{1, 0, 0},
                                         {{{1, 2}, {1}}, {{0}}, {{0}}});
  // index.levels still holds {1, 0, 1} while the layers were laid out from {1, 0, 0}, so layer 1
  // has a row for slot 0 alone.
  const auto unlisted = hnsw_relink_incremental(index, 2, b.vectors, b.norms, 2);
  ASSERT_FALSE(unlisted.has_value());
  EXPECT_EQ(unlisted.error(), "internal error: the HNSW slot to link has no lists");
}

}  // namespace
}  // namespace hnsw_build_tests
}  // namespace tarnel::engine
