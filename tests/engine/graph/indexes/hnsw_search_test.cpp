/*
 * Checks HNSW distances, neighbour selection, layer searches and whole k-nearest searches, largely
 * by holding one path against a second one that must agree with it. Vectors go into a Buffers,
 * which keeps a norm beside each one, and its view for a metric is what the distance and search
 * code reads. Indexes are grown slot by slot from 0 with hnsw_insert_incremental before they are
 * searched. hnsw_search_layer is first tested on tiny hand-made layers and then serves as the
 * reference for the faster walks. Narrow and wide sums are compared as bit patterns, since a
 * search may turn on the last bit of a distance.
 */
#include "engine/graph/indexes/hnsw_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/datatypes/vector_lanes.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_distance_batch.h"
#include "engine/graph/indexes/hnsw_select_neighbors.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace hnsw_search_tests {
namespace {

using hnsw_test::Buffers;
using hnsw_test::empty_index;
using hnsw_test::random_buffers;

TEST(HnswDistance, FollowsTheIndexMetric) {
  Buffers b;
  b.dimension = 2;
  b.add(std::vector<float>{3, 4});
  b.add(std::vector<float>{0, 0});
  b.add(std::vector<float>{6, 8});
  const std::vector<float> q{3, 0};
  struct Case {
    const char* name;
    std::uint8_t metric;
    std::uint32_t slot;
    float expected;
  };
  // The query (3, 0) has norm 3 and slot 0, at (3, 4), has norm 5, so cosine gives 1 - 9/15 = 0.4
  // and the dot product 9 is negated to make smaller mean nearer. Slot 2, at (6, 8), differs from
  // the query by (3, 8), hence the square root of 73. The zero vector has no direction, and its
  // cosine distance is fixed at 1 instead of dividing by a zero norm.
  const std::vector<Case> cases{
      {"cosine", kMetricCosine, 0, 1.0f - 9.0f / 15.0f},
      {"cosine of a zero vector is 1", kMetricCosine, 1, 1.0f},
      {"dot product negated", kMetricDotProduct, 0, -9.0f},
      {"euclidean", kMetricEuclidean, 0, 4.0f},
      {"poincare ranks by euclidean distance", kMetricPoincare, 2, std::sqrt(73.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(hnsw_query_distance(b.view(c.metric), q, 3.0f, c.slot), c.expected, 1e-6);
  }
  // Exact equality, as the zero-norm case must yield the constant 1 and not a rounded quotient.
  // The distance between two stored slots has to follow the same rule as the distance from a
  // query.
  EXPECT_EQ(hnsw_slot_distance(b.view(kMetricCosine), 1, 0), 1.0f);
  EXPECT_NEAR(hnsw_slot_distance(b.view(kMetricEuclidean), 0, 2), 5.0f, 1e-6);
}

// The slot at the origin; candidates at distances 1 (a), 2 (b, nearer to a than to the slot) and
// 3 (c, nearer to the slot than to a), with the slot itself among them.
TEST(HnswSelectNeighbors, KeepsDiverseCandidatesAndRefillsFromTheSetAside) {
  Buffers b;
  b.dimension = 2;
  const std::uint32_t slot = b.add(std::vector<float>{0, 0});
  const std::uint32_t a = b.add(std::vector<float>{1, 0});
  const std::uint32_t nb = b.add(std::vector<float>{2, 0});
  const std::uint32_t c = b.add(std::vector<float>{0, 3});
  // Given out of order on purpose: the selection has to go by distance and drop the slot itself,
  // whose distance of 0 would otherwise win the first place.
  const std::vector<HnswCandidate> candidates{{c, 3}, {slot, 0}, {nb, 2}, {a, 1}};
  const auto view = b.view(kMetricEuclidean);
  // a is taken first. nb is 2 from the slot but only 1 from a, so it is set aside; c is 3 from the
  // slot and about 3.16 from a, so it is kept although it is farther away than nb.
  EXPECT_EQ(hnsw_select_neighbors(view, slot, candidates, 2), (std::vector<std::uint32_t>{a, c}));
  // With room for three, a and c leave one place free and nb comes back to fill it. It stands last
  // because the set-aside candidates are added after the diverse ones.
  EXPECT_EQ(hnsw_select_neighbors(view, slot, candidates, 3),
            (std::vector<std::uint32_t>{a, c, nb}));
  EXPECT_EQ(hnsw_select_neighbors(view, slot, candidates, 1), (std::vector<std::uint32_t>{a}));
  EXPECT_TRUE(hnsw_select_neighbors(view, slot, candidates, 0).empty());
}

TEST(HnswSearchLayer, WithEfOneAnswersTheEntryWhenNoNeighbourIsNearer) {
  Buffers b;
  b.dimension = 1;
  for (const float x : {0.0f, 5.0f, 9.0f}) b.add(std::vector<float>{x});
  const auto layers = hnsw_test::layers_of({{{1, 2}}, {{0}}, {{0}}});
  const std::vector<float> q{1.0f};
  // The query sits at 1, so slot 0 is 1 away while its neighbours at 5 and 9 are 4 and 8 away.
  // Neither improves on the entry, which stays the only answer.
  const auto found = hnsw_search_layer(layers[0], 3, 0, 1, b.view(kMetricEuclidean), q, 1.0f);
  EXPECT_EQ(found, (std::vector<HnswCandidate>{{0, 1.0f}}));
  // Entering at slot 1, 4 away, the search follows the link to slot 0. With ef 1 the nearer slot
  // pushes the entry out of the result, so a single answer comes back.
  const auto moved = hnsw_search_layer(layers[0], 3, 1, 1, b.view(kMetricEuclidean), q, 1.0f);
  EXPECT_EQ(moved, (std::vector<HnswCandidate>{{0, 1.0f}}));
  // Out-of-range slots on a list and a layer the entry lacks are passed over.
  const auto damaged = hnsw_test::layers_of({{{7, 1}}, {{0}}, {{0}}});
  // An ef of 5 leaves room for the whole index, yet only slots 0 and 1 come back: 7 is past the
  // node count of 3, and no list reached from slot 0 names slot 2.
  const auto all = hnsw_search_layer(damaged[0], 3, 0, 5, b.view(kMetricEuclidean), q, 1.0f);
  EXPECT_EQ(all.size(), 2u);
  // This layer holds no list for slot 0. The entry is still an answer by itself, so the result has
  // one element and is not empty.
  const HnswLayerLinks upper(false, 2);
  EXPECT_EQ(hnsw_search_layer(upper, 3, 0, 5, b.view(kMetricEuclidean), q, 1.0f).size(), 1u);
}

TEST(HnswSearchLayerMulti, StartsFromEveryEntryAndKeepsEf) {
  Buffers b;
  b.dimension = 1;
  for (const float x : {0.0f, 1.0f, 2.0f, 3.0f}) b.add(std::vector<float>{x});
  // No slot has a neighbour, so whatever the search returns must come from the entries themselves.
  const auto layers = hnsw_test::layers_of({{{}}, {{}}, {{}}, {{}}});
  const std::uint32_t entries[] = {0, 1, 2};
  // The query is stored slot 3, at 3.0, so entries 0, 1 and 2 are 3, 2 and 1 away. With ef 2 the
  // farthest entry, slot 0, has to be dropped even though it was a starting point.
  auto found = hnsw_search_layer_multi(layers[0], 4, entries, 2, b.view(kMetricEuclidean), 3);
  // Sorting by slot keeps the check independent of the order in which the search hands back its
  // result.
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return x.slot < y.slot; });
  EXPECT_EQ(found, (std::vector<HnswCandidate>{{1, 2.0f}, {2, 1.0f}}));
}

// The walk without heaps ends where the layer search with ef 1 ends, from every entry on every
// layer, for queries given as vectors and as stored slots, over plain and duplicate vectors.
TEST(HnswNearestOnLayer, EndsWhereTheSearchWithEfOneEnds) {
  Buffers b = random_buffers(300, 6, 41);
  // Thirty equal vectors become slots 300 to 329. Their distances to any query tie, so the two
  // searches agree only if they also settle ties alike.
  for (int i = 0; i < 30; ++i) b.add(std::vector<float>(6, 0.25f));
  const Buffers queries = random_buffers(8, 6, 42);
  for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
    SCOPED_TRACE(static_cast<int>(metric));
    // A small M of 2 puts a larger share of the slots on upper layers, as HNSW draws its levels,
    // so that this modest index gets the three layers asserted below.
    HnswIndex index = empty_index(metric, 6, 2, 12, 8, 3);
    for (std::uint64_t s = 0; s < b.norms.size(); ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, 6));
    }
    ASSERT_GE(index.layers.size(), 3u);
    const auto view = b.view(metric);
    std::size_t moved = 0;
    for (std::size_t layer = 0; layer < index.layers.size(); ++layer) {
      const HnswLayerLinks& links = index.layers[layer];
      // Every seventh slot serves as entry on each layer, including upper layers where that slot
      // may have no links. Both searches then have to stay at the entry.
      for (std::uint32_t entry = 0; entry < index.node_count; entry += 7) {
        for (std::uint32_t q = 0; q < queries.norms.size(); ++q) {
          const auto query = queries.view(metric).vector(q);
          const auto found =
              hnsw_search_layer(links, index.node_count, entry, 1, view, query, queries.norms[q]);
          // Fatal, because found[0] is read just below.
          ASSERT_EQ(found.size(), 1u);
          const std::uint32_t walked =
              hnsw_nearest_on_layer(links, index.node_count, entry, view, query, queries.norms[q]);
          EXPECT_EQ(walked, found[0].slot) << layer << " " << entry;
          // Counts the walks that left their entry. The check after the loops keeps the comparison
          // from passing on walks that all stood still.
          moved += walked != entry;
        }
        // Spreads the stored queries over all 330 slots without ever picking the entry itself.
        // Entry 7 gives 96, and entry 329 gives 322, where both are among the duplicates and lie
        // at the same place.
        const std::uint32_t slot_query = (entry * 13 + 5) % 330;
        const std::uint32_t entries[] = {entry};
        const auto found =
            hnsw_search_layer_multi(links, index.node_count, entries, 1, view, slot_query);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(hnsw_nearest_on_layer_to_slot(links, index.node_count, entry, view, slot_query),
                  found[0].slot);
      }
    }
    EXPECT_GT(moved, 0u);
    // An entry outside the slots stays where it is.
    EXPECT_EQ(hnsw_nearest_on_layer(index.layers[0], index.node_count, 400, view,
                                    queries.view(metric).vector(0), queries.norms[0]),
              400u);
    // The same holds when the query slot is out of range: there is no vector to measure against,
    // so the walk returns its entry, 5.
    EXPECT_EQ(hnsw_nearest_on_layer_to_slot(index.layers[0], index.node_count, 5, view, 400), 5u);
  }
}

TEST(HnswKnnSearch, FindsTheNearestSlotsOfARandomIndex) {
  const Buffers b = random_buffers(800, 16, 11);
  for (const std::uint8_t metric : {kMetricCosine, kMetricEuclidean}) {
    SCOPED_TRACE(static_cast<int>(metric));
    HnswIndex index = empty_index(metric, 16, 12, 100, 50);
    for (std::uint64_t s = 0; s < 800; ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, 16));
    }
    const Buffers queries = random_buffers(20, 16, 12);
    const auto view = b.view(metric);
    // Starts again for each metric, so that a good result on one cannot make up for a poor one on
    // the other. The most it can reach is 20 queries times 10 answers, 200.
    std::size_t hits = 0;
    for (std::uint32_t q = 0; q < 20; ++q) {
      const auto query = queries.view(metric).vector(q);
      const auto found = hnsw_knn_search(index, query, 10, std::nullopt, queries.norms[q], view);
      ASSERT_EQ(found.size(), 10u);
      EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return x.distance < y.distance;
      }));
      std::vector<HnswCandidate> exact;
      // Measures every slot with the same distance function the search uses, so a miss comes from
      // the walk through the graph and not from a difference in rounding.
      for (std::uint32_t s = 0; s < 800; ++s) {
        exact.push_back({s, hnsw_query_distance(view, query, queries.norms[q], s)});
      }
      std::stable_sort(exact.begin(), exact.end(),
                       [](const auto& x, const auto& y) { return x.distance < y.distance; });
      // Answers are matched as a set. Their order has been checked by distance above, and recall
      // counts only which slots were found.
      std::set<std::uint32_t> truth;
      for (std::size_t i = 0; i < 10; ++i) truth.insert(exact[i].slot);
      for (const HnswCandidate& c : found) hits += truth.count(c.slot);
    }
    EXPECT_GE(hits, 190u);  // recall@10 of at least 0.95 over 20 queries
  }
}

// Each thread keeps its layer-search state between searches. Whatever searches ran before on the
// thread (of a larger or a smaller index, and enough of them to wrap the visited marks), every
// answer is the one a thread that never searched gives.
// The descent through the upper layers answers exactly what a layer search with ef 1 on each of
// them, moving to its nearest answer, followed by the layer-0 search, answers.
TEST(HnswKnnSearch, AnswersWhatLayerSearchesWithEfOneAboveLayerZeroAnswer) {
  Buffers b = random_buffers(600, 8, 51);
  // Duplicates again, to make ties in both the descent and the final ordering.
  for (int i = 0; i < 20; ++i) b.add(std::vector<float>(8, -0.5f));
  const Buffers queries = random_buffers(12, 8, 52);
  const auto nearer = [](const HnswCandidate& x, const HnswCandidate& y) {
    return x.distance < y.distance;
  };
  for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
    SCOPED_TRACE(static_cast<int>(metric));
    HnswIndex index = empty_index(metric, 8, 3, 16, 10, 7);
    for (std::uint64_t s = 0; s < b.norms.size(); ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, 8));
    }
    ASSERT_GE(index.max_level, 2u);
    const auto view = b.view(metric);
    for (std::uint32_t q = 0; q < queries.norms.size(); ++q) {
      const auto query = queries.view(metric).vector(q);
      for (const std::uint64_t ef : {1u, 10u, 40u}) {
        // The entry point is optional and set here because slots have been inserted; on an empty
        // index this dereference would be invalid.
        std::uint32_t current = *index.entry_point;
        // Stops at layer 1, leaving layer 0 to the wider search below. The counter is unsigned, so
        // a loop that went on through 0 would wrap around and never end.
        for (std::uint64_t layer = index.max_level; layer >= 1; --layer) {
          const auto found = hnsw_search_layer(index.layers[layer], index.node_count, current, 1,
                                               view, query, queries.norms[q]);
          if (!found.empty()) current = std::min_element(found.begin(), found.end(), nearer)->slot;
        }
        // The search width is never below k, here 5: an ef of 1 searches as 5, while 10 and 40 are
        // used as they are.
        auto expected =
            hnsw_search_layer(index.layers[0], index.node_count, current,
                              std::max<std::uint64_t>(ef, 5), view, query, queries.norms[q]);
        // A stable sort leaves equal distances in the order the layer search gave them. The
        // comparison below covers slots and their order, so another treatment of ties would show
        // up as a difference.
        std::stable_sort(expected.begin(), expected.end(), nearer);
        if (expected.size() > 5) expected.resize(5);
        EXPECT_EQ(hnsw_knn_search(index, query, 5, ef, queries.norms[q], view), expected)
            << q << " " << ef;
      }
    }
  }
}

TEST(HnswKnnSearch, ReusedSearchStateLeavesEveryAnswerAsAFreshThreadGivesIt) {
  const Buffers large = random_buffers(600, 8, 21);
  const Buffers small = random_buffers(20, 8, 22);
  const Buffers queries = random_buffers(12, 8, 23);
  HnswIndex large_index = empty_index(kMetricEuclidean, 8, 6, 40, 20);
  HnswIndex small_index = empty_index(kMetricEuclidean, 8, 4, 16, 8);
  for (std::uint64_t s = 0; s < 600; ++s) {
    ASSERT_TRUE(hnsw_insert_incremental(large_index, s, large.vectors, large.norms, 8));
  }
  for (std::uint64_t s = 0; s < 20; ++s) {
    ASSERT_TRUE(hnsw_insert_incremental(small_index, s, small.vectors, small.norms, 8));
  }
  const auto search_large = [&](std::uint32_t q) {
    return hnsw_knn_search(large_index, queries.view(kMetricEuclidean).vector(q), 10, 30,
                           queries.norms[q], large.view(kMetricEuclidean));
  };
  const auto search_small = [&](std::uint32_t q) {
    return hnsw_knn_search(small_index, queries.view(kMetricEuclidean).vector(q), 5, std::nullopt,
                           queries.norms[q], small.view(kMetricEuclidean));
  };
  // Sized before any thread starts, so each one assigns to an element that already exists and the
  // vector never moves.
  std::vector<std::vector<HnswCandidate>> fresh_large(12);
  std::vector<std::vector<HnswCandidate>> fresh_small(12);
  for (std::uint32_t q = 0; q < 12; ++q) {
    // A new thread for each search begins without kept state. It is joined at once, so the
    // searches run one after another and the answer is complete before it is read.
    std::thread([&, q] { fresh_large[q] = search_large(q); }).join();
    std::thread([&, q] { fresh_small[q] = search_small(q); }).join();
  }
  for (std::uint32_t q = 0; q < 12; ++q) {
    SCOPED_TRACE(q);
    // Large, small, large on this one thread: the state has to shrink and grow between indexes of
    // 600 and 20 slots without leaving marks that hide a slot from the next search.
    EXPECT_EQ(search_large(q), fresh_large[q]);
    EXPECT_EQ(search_small(q), fresh_small[q]);
    EXPECT_EQ(search_large(q), fresh_large[q]);
  }
  // More layer searches than the marks can tell apart, then the answers again.
  for (std::uint32_t i = 0; i < 70'000; ++i) (void)search_small(i % 12);
  for (std::uint32_t q = 0; q < 12; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(search_large(q), fresh_large[q]);
    EXPECT_EQ(search_small(q), fresh_small[q]);
  }
}

// The wide sums run only in functions compiled for AVX2.
#if defined(__x86_64__)
[[gnu::target("avx2")]] float wide_squared_difference(std::span<const float> a,
                                                      std::span<const float> b) {
  return vector_lanes::lane_sum_wide(a, b, vector_lanes::SquaredDifference{});
}
// Call this only after checking that the processor has AVX2; elsewhere its instructions cannot be
// executed.
[[gnu::target("avx2")]] float wide_product(std::span<const float> a, std::span<const float> b) {
  return vector_lanes::lane_sum_wide(a, b, vector_lanes::Product{});
}
#endif

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// Values whose sums depend on the order they are added in: magnitudes far apart, signed zeros,
// infinities and NaN.
std::vector<float> awkward_components(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<float> v(n);
  // Scales each value by a power of two from 2^-30 to 2^30. A float has 24 significant bits, so
  // small terms vanish beside large ones and another order of adding gives another sum. Squares
  // stay near 2^60, far from overflow. The tests place infinities and NaN themselves.
  for (float& x : v) x = std::ldexp(unit(rng), exponent(rng));
  return v;
}

TEST(HnswWideSums, EqualTheNarrowSumsBitForBit) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  // Lengths lie on both sides of multiples of eight: 16 fills two blocks, 17 leaves a tail of one
  // and 131 a tail of three. Length 0 checks the empty sum.
  for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 127u, 128u, 131u, 768u}) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
      SCOPED_TRACE(::testing::Message() << "length " << n << " seed " << seed);
      std::vector<float> a = awkward_components(n, seed);
      std::vector<float> b = awkward_components(n, seed + 1000);
      // The length guards keep these writes inside the vectors. Index 3 makes a product of -0.0,
      // and the NaN at n - 1 lands in the tail whenever the length is not a multiple of eight.
      if (n > 3 && seed == 1) a[3] = -0.0f, b[3] = 0.0f;
      if (n > 5 && seed == 2) a[5] = std::numeric_limits<float>::infinity();
      if (n > 5 && seed == 3) a[n - 1] = std::numeric_limits<float>::quiet_NaN();
      EXPECT_EQ(bits_of(wide_squared_difference(a, b)),
                bits_of(vector_lanes::lane_sum(a, b, vector_lanes::SquaredDifference{})));
      EXPECT_EQ(bits_of(wide_product(a, b)),
                bits_of(vector_lanes::lane_sum(a, b, vector_lanes::Product{})));
    }
  }
#else
  GTEST_SKIP() << "the wide sums are built for x86-64 only";
#endif
}

// Four distances side by side, in each form and with the narrow and the wide sums.
template <HnswDistanceForm kForm, bool kWide>
void four_distances(const HnswVectorView& view, std::span<const float> query, float query_norm,
                    const std::uint32_t* slots, float* out) {
  hnsw_form_distances<kForm, kWide, 4>(view, query, query_norm, slots, out);
}
template <HnswDistanceForm kForm, bool kWide>
float one_distance(const HnswVectorView& view, std::span<const float> query, float query_norm,
                   std::uint32_t slot) {
  return hnsw_form_distance<kForm, kWide>(query, query_norm, view.vector(slot), view.norms[slot]);
}
#if defined(__x86_64__)
// The wide forms get their own functions because the target attribute must stand on the function
// that uses them. The parameters match those of the narrow pair, so the test can pass either pair
// to the same check.
template <HnswDistanceForm kForm>
[[gnu::target("avx2")]] void four_wide(const HnswVectorView& view, std::span<const float> query,
                                       float query_norm, const std::uint32_t* slots, float* out) {
  hnsw_form_distances<kForm, true, 4>(view, query, query_norm, slots, out);
}
template <HnswDistanceForm kForm>
[[gnu::target("avx2")]] float one_wide(const HnswVectorView& view, std::span<const float> query,
                                       float query_norm, std::uint32_t slot) {
  return hnsw_form_distance<kForm, true>(query, query_norm, view.vector(slot), view.norms[slot]);
}
#endif

// The batched distances equal the one-at-a-time distance bit for bit: on lengths with and without
// a tail after the blocks of eight, on zero vectors (a zero norm, for cosine) and on components
// whose sums depend on their order.
TEST(HnswBatchDistances, EqualOneDistanceAtATimeBitForBit) {
#if defined(__x86_64__)
  [[maybe_unused]] const bool wide = __builtin_cpu_supports("avx2") != 0;
#else
  [[maybe_unused]] const bool wide = false;
#endif
  for (const std::size_t n : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 128u, 131u}) {
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
      SCOPED_TRACE(::testing::Message() << "length " << n << " seed " << seed);
      // Six rows: the query's own row, a zero row and four awkward ones.
      std::vector<float> vectors;
      std::vector<float> norms;
      for (std::uint32_t row = 0; row < 6; ++row) {
        std::vector<float> v =
            row == 1 ? std::vector<float>(n, 0.0f) : awkward_components(n, seed * 10 + row);
        if (n > 2 && row == 2 && seed == 1) v[2] = std::numeric_limits<float>::infinity();
        vectors.insert(vectors.end(), v.begin(), v.end());
        norms.push_back(
            row == 1 ? 0.0f : std::sqrt(vector_lanes::lane_sum(v, v, vector_lanes::Product{})));
      }
      const std::vector<float> query = awkward_components(n, seed + 500);
      const std::vector<float> zero_query(n, 0.0f);
      // The zero row comes first and last, and the rows are neither sorted nor distinct, so a
      // result written to the wrong place or tied to its neighbour would be noticed.
      const std::uint32_t slots[4] = {1, 5, 2, 1};
      for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
        SCOPED_TRACE(::testing::Message() << "metric " << int{metric});
        const HnswVectorView view{vectors, norms, n, metric};
        for (const bool zero : {false, true}) {
          const std::span<const float> q = zero ? zero_query : query;
          // 1.5 is not the query's real norm. The distance takes the norm as given, and both sides
          // get the same one, so only their agreement matters.
          const float q_norm = zero ? 0.0f : 1.5f;
          float narrow[4];
          float expected[4];
          // Runs the batch once and the single distance four times, then compares bits. The array
          // called narrow holds the batch result for the wide form as well.
          const auto check = [&](auto four, auto one, const char* form) {
            SCOPED_TRACE(form);
            four(view, q, q_norm, slots, narrow);
            for (int k = 0; k < 4; ++k) expected[k] = one(view, q, q_norm, slots[k]);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(bits_of(narrow[k]), bits_of(expected[k])) << k;
          };
          // The form is a template argument, so the metric's run-time value has to be turned into
          // one of three instantiations here.
          switch (hnsw_distance_form(metric)) {
            case HnswDistanceForm::Cosine:
              check(four_distances<HnswDistanceForm::Cosine, false>,
                    one_distance<HnswDistanceForm::Cosine, false>, "narrow");
#if defined(__x86_64__)
              if (wide) {
                check(four_wide<HnswDistanceForm::Cosine>, one_wide<HnswDistanceForm::Cosine>,
                      "wide");
              }
#endif
              break;
            case HnswDistanceForm::DotProduct:
              check(four_distances<HnswDistanceForm::DotProduct, false>,
                    one_distance<HnswDistanceForm::DotProduct, false>, "narrow");
#if defined(__x86_64__)
              if (wide) {
                check(four_wide<HnswDistanceForm::DotProduct>,
                      one_wide<HnswDistanceForm::DotProduct>, "wide");
              }
#endif
              break;
            case HnswDistanceForm::Euclidean:
              check(four_distances<HnswDistanceForm::Euclidean, false>,
                    one_distance<HnswDistanceForm::Euclidean, false>, "narrow");
#if defined(__x86_64__)
              if (wide) {
                check(four_wide<HnswDistanceForm::Euclidean>, one_wide<HnswDistanceForm::Euclidean>,
                      "wide");
              }
#endif
              break;
          }
        }
      }
    }
  }
}

// The searches' two forms build the same index and answer the same slots at the same distances,
// bit for bit, on every metric and on a dimension that leaves a tail after the blocks of eight.
TEST(HnswWideSums, SearchesAndBuildsAnswerAsTheNarrowForm) {
  // The choice of sums is not held by an index, so it is remembered here and put back at the end
  // for the tests that follow.
  const bool was_wide = hnsw_wide_sums();
  if (!hnsw_set_wide_sums(true)) GTEST_SKIP() << "no AVX2 on this processor";
  struct Form {
    HnswIndex index;
    std::vector<std::vector<HnswCandidate>> answers;
  };
  // 12 is one block of eight and a tail of four; 64 is eight full blocks with no tail.
  for (const std::uint64_t dimension : {std::uint64_t{12}, std::uint64_t{64}}) {
    const Buffers b = random_buffers(700, dimension, 61);
    const Buffers queries = random_buffers(15, dimension, 62);
    for (const std::uint8_t metric : {kMetricCosine, kMetricDotProduct, kMetricEuclidean}) {
      SCOPED_TRACE(::testing::Message() << "dimension " << dimension << " metric " << int{metric});
      const auto run = [&](bool wide) {
        // The form is set before the build, so inserting and searching both use it. The checks in
        // this lambda are non-fatal because a fatal one returns without a value, which a lambda
        // returning a Form cannot do.
        EXPECT_EQ(hnsw_set_wide_sums(wide), wide);
        Form form{empty_index(metric, dimension, 6, 40, 20, 9), {}};
        for (std::uint64_t s = 0; s < 700; ++s) {
          EXPECT_TRUE(hnsw_insert_incremental(form.index, s, b.vectors, b.norms, dimension));
        }
        for (std::uint32_t q = 0; q < 15; ++q) {
          for (const std::uint64_t ef : {1u, 10u, 60u}) {
            // Answers are stored query by query with three widths each, so the same position means
            // the same search in both runs: position 7 is query 2 with ef 10.
            form.answers.push_back(hnsw_knn_search(form.index, queries.view(metric).vector(q), 10,
                                                   ef, queries.norms[q], b.view(metric)));
          }
        }
        return form;
      };
      const Form narrow = run(false);
      const Form wide = run(true);
      // Equal graphs come first: if one rounding difference had changed a link, the answers below
      // would be compared across two different indexes.
      EXPECT_TRUE(narrow.index == wide.index);
      ASSERT_EQ(narrow.answers.size(), wide.answers.size());
      for (std::size_t i = 0; i < narrow.answers.size(); ++i) {
        ASSERT_EQ(narrow.answers[i].size(), wide.answers[i].size()) << i;
        for (std::size_t j = 0; j < narrow.answers[i].size(); ++j) {
          EXPECT_EQ(narrow.answers[i][j].slot, wide.answers[i][j].slot) << i << " " << j;
          EXPECT_EQ(bits_of(narrow.answers[i][j].distance), bits_of(wide.answers[i][j].distance))
              << i << " " << j;
        }
      }
    }
  }
  hnsw_set_wide_sums(was_wide);
}

TEST(HnswKnnSearch, AnswersNothingForKZeroOrAnEmptyIndex) {
  const Buffers b = random_buffers(3, 2, 13);
  HnswIndex index = empty_index(kMetricEuclidean, 2);
  const std::vector<float> q{0, 0};
  // No slot has been inserted, so there is no entry point to start from and the answer is empty
  // although k is 3.
  EXPECT_TRUE(hnsw_knn_search(index, q, 3, std::nullopt, 0, b.view(kMetricEuclidean)).empty());
  for (std::uint64_t s = 0; s < 3; ++s) {
    ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, 2));
  }
  EXPECT_TRUE(hnsw_knn_search(index, q, 0, std::nullopt, 0, b.view(kMetricEuclidean)).empty());
  // ef 1 is raised to k, or a single slot would come back. k itself is more than the index holds,
  // so the answer stops at its three slots.
  EXPECT_EQ(hnsw_knn_search(index, q, 5, 1, 0, b.view(kMetricEuclidean)).size(), 3u);
}

}  // namespace
}  // namespace hnsw_search_tests
}  // namespace tarnel::engine
