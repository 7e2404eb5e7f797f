/*
 * Pins down the order in which vector hits and HNSW candidates come out, ties and NaN included.
 * The sort tests pass hit lists straight to the sorter and compare positions. The search tests
 * pair a small store of two-dimensional vectors with a fully linked index, so the expected slots
 * can be worked out by hand; the index and the view have to be given the same metric.
 */
#include "engine/graph/cypher/exec/retrieval/vector_hits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/datatypes/vector_similarity.h"
#include "tools/graph_writer/vector_index_writer.h"

namespace tarnel::engine::cypher {
namespace vector_hits_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string positions(const std::vector<VectorHit>& hits) {
  std::string out;
  for (const VectorHit& hit : hits) out += (out.empty() ? "" : " ") + std::to_string(hit.position);
  return out;
}

TEST(SortVectorHits, OrdersByScoreThenPosition) {
  // In the first NaN case hit 0 passes hit 4, since they tie and 0 is the lower position. Hit 9
  // then stops behind 4 and is not compared with 0, though 0.9 beats 0.1, so the result depends on
  // the input order. 0.0 and -0.0 are equal, which leaves positions 1 and 2 to decide.
  const struct {
    const char* name;
    std::vector<VectorHit> hits;
    std::string expected;
  } cases[] = {
      {"empty", {}, ""},
      {"descending scores", {{0, 0.1}, {1, 0.9}, {2, 0.5}}, "1 2 0"},
      {"ties by position", {{7, 0.5}, {3, 0.5}, {5, 0.9}, {1, 0.5}}, "5 1 3 7"},
      {"negative and zero", {{0, -1.0}, {1, 0.0}, {2, -0.0}, {3, 2.0}}, "3 1 2 0"},
      // A NaN equals every score, so it stops behind the first hit at a lower position.
      {"NaN keeps its place among higher positions", {{4, kNaN}, {0, 0.1}, {9, 0.9}}, "0 4 9"},
      {"NaN first by position", {{0, kNaN}, {1, 0.3}, {2, 0.7}}, "0 2 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VectorHit> hits = c.hits;
    sort_vector_hits(hits);
    EXPECT_EQ(positions(hits), c.expected);
  }
}

// Above 20 hits the merge sort takes over: still score descending, ties by position, and a
// well-defined answer with NaN scores mixed in.
TEST(SortVectorHits, MergeSortsLongListsStably) {
  std::mt19937 rng(3);
  std::vector<VectorHit> hits;
  // At most 17 different scores fall on 300 hits, so ties are certain.
  for (std::uint64_t p = 0; p < 300; ++p) {
    hits.push_back({p, static_cast<double>(rng() % 17) / 4.0});
  }
  std::shuffle(hits.begin(), hits.end(), rng);
  std::vector<VectorHit> expected = hits;
  // Positions are unique, so this comparison leaves no ties and gives a single right order.
  std::sort(expected.begin(), expected.end(), [](const VectorHit& a, const VectorHit& b) {
    return a.score != b.score ? a.score > b.score : a.position < b.position;
  });
  sort_vector_hits(hits);
  EXPECT_EQ(positions(hits), positions(expected));

  // NaN breaks the strict ordering that std::sort needs, so no reference list can be built. The
  // checks become that equal input gives equal output and that the 300 positions survive once
  // each.
  for (std::size_t i = 0; i < hits.size(); i += 7) hits[i].score = kNaN;
  std::vector<VectorHit> again = hits;
  sort_vector_hits(hits);
  sort_vector_hits(again);
  EXPECT_EQ(positions(hits), positions(again));
  std::vector<std::uint64_t> seen;
  for (const VectorHit& hit : hits) seen.push_back(hit.position);
  std::sort(seen.begin(), seen.end());
  std::vector<std::uint64_t> all(300);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(seen, all);
}

struct Store {
  std::uint64_t dimension = 2;
  std::vector<float> vectors;
  std::vector<float> norms;
  void add(float x, float y) {
    vectors.insert(vectors.end(), {x, y});
    norms.push_back(std::sqrt(x * x + y * y));
  }
  HnswVectorView view(std::uint8_t metric) const { return {vectors, norms, dimension, metric}; }
};

// Every slot on layer 0, linked to every other.
HnswIndex complete_index(std::uint32_t slots, std::uint8_t metric) {
  // Full linking puts any slot one step from the entry point, so the quality of the graph plays no
  // part in the results. The tests pass their own breadth, not ef_search.
  HnswIndex index;
  index.m = slots;
  index.ef_search = 1;
  index.metric = metric;
  index.dimension = 2;
  index.node_count = slots;
  index.levels.assign(slots, 0);
  index.layers =
      *hnsw_layers_from_lists(index.m, index.levels, fixtures::complete_layer_zero(slots));
  index.entry_point = 0;
  return index;
}

std::string slots_of(const std::vector<HnswCandidate>& found) {
  std::string out;
  for (const HnswCandidate& c : found) out += (out.empty() ? "" : " ") + std::to_string(c.slot);
  return out;
}

TEST(HnswSearch, ReturnsTheKNearestByDistance) {
  Store store;
  // Slot i lies at (i, 1), so its distance is |i - 10.2|: 0.2 for 10, 0.8 for 11, 1.2 for 9. The
  // fraction rules out ties.
  for (int i = 0; i < 30; ++i) store.add(static_cast<float>(i), 1.0f);
  const HnswIndex index = complete_index(30, 2);  // euclidean
  const std::vector<float> query{10.2f, 1.0f};
  const float norm = std::sqrt(dot_product_f32(query, query));
  const struct {
    const char* name;
    std::uint64_t k;
    std::uint64_t ef;
    std::string expected;
  } cases[] = {
      {"k 0", 0, 30, ""},
      {"three nearest", 3, 30, "10 11 9"},
      {"breadth below k", 3, 1, "10 11 9"},
      {"more than twenty", 22, 30, "10 11 9 12 8 13 7 14 6 15 5 16 4 17 3 18 2 19 1 20 0 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slots_of(hnsw_search(index, query, c.k, c.ef, norm, store.view(2))), c.expected);
  }
  HnswIndex empty = index;
  // Without an entry point the search has nowhere to start and returns nothing.
  empty.entry_point.reset();
  EXPECT_TRUE(hnsw_search(empty, query, 3, 30, norm, store.view(2)).empty());
}

// NaN vectors give NaN distances, which sort after every number instead of breaking the sort.
TEST(HnswSearch, PutsNaNDistancesLast) {
  Store store;
  for (int i = 0; i < 25; ++i) {
    // Slots 0, 4, 8 and on to 24 are NaN, 7 of 25, so the 18 numbers fill indexes 0 to 17. The
    // entry point, slot 0, is itself NaN.
    if (i % 4 == 0) {
      store.add(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    } else {
      store.add(static_cast<float>(i), 0.0f);
    }
  }
  const HnswIndex index = complete_index(25, 2);
  const std::vector<float> query{0.0f, 0.0f};
  const auto found = hnsw_search(index, query, 25, 25, 0.0f, store.view(2));
  ASSERT_EQ(found.size(), 25u);
  for (std::size_t i = 0; i + 1 < found.size(); ++i) {
    const bool a_nan = std::isnan(found[i].distance);
    const bool b_nan = std::isnan(found[i + 1].distance);
    // Two NaNs side by side pass, while a number after a NaN fails.
    EXPECT_TRUE(b_nan || (!a_nan && found[i].distance <= found[i + 1].distance)) << i;
  }
  EXPECT_FALSE(std::isnan(found[17].distance));
  EXPECT_TRUE(std::isnan(found[18].distance));
}

}  // namespace
}  // namespace vector_hits_tests
}  // namespace tarnel::engine::cypher
