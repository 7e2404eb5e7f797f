// Layer 0 carrying the slots' vectors (hnsw_index.h) against the same index read through the
// store's buffers alone: the same lists, the same answers bit for bit, after inserts, relinks and
// changes to the store's vectors.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/embedding_store_sync.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_index.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "engine/graph/indexes/hnsw_select_neighbors.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace hnsw_carried_vectors_tests {
namespace {

using hnsw_test::Buffers;
using hnsw_test::empty_index;
using hnsw_test::random_buffers;
using Ids = std::vector<std::uint32_t>;

// The same index with its layers laid out again from its stored lists: layer 0 carries nothing,
// so every search reads the store's buffers.
HnswIndex uncarried(const HnswIndex& index) {
  HnswIndex out = index;
  out.layers = hnsw_layers_from_lists(index.m, index.levels, hnsw_nested_lists(index)).value();
  return out;
}

// Equal answers: the same slots in the same order at the same distance bits.
void expect_same_answers(const std::vector<HnswCandidate>& a, const std::vector<HnswCandidate>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].slot, b[i].slot) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i].distance),
              std::bit_cast<std::uint32_t>(b[i].distance))
        << i;
  }
}

// Every search form over `carried` and `plain` (the same lists) with `view` answers alike.
void expect_searches_agree(const HnswIndex& carried, const HnswIndex& plain,
                           const HnswVectorView& view, const Buffers& queries) {
  ASSERT_EQ(carried, plain);
  ASSERT_FALSE(carried.layers.empty());
  EXPECT_EQ(carried.layers[0].vector_dimension(), view.dimension);
  EXPECT_EQ(plain.layers[0].vector_dimension(), 0u);
  for (std::uint32_t q = 0; q < queries.norms.size(); ++q) {
    const auto query = queries.view(view.metric).vector(q);
    for (const std::uint64_t ef : {1u, 4u, 16u, 60u}) {
      SCOPED_TRACE(::testing::Message() << "query " << q << " ef " << ef);
      expect_same_answers(hnsw_knn_search(carried, query, 10, ef, queries.norms[q], view),
                          hnsw_knn_search(plain, query, 10, ef, queries.norms[q], view));
    }
  }
  const auto slots = static_cast<std::uint32_t>(carried.node_count);
  for (std::uint32_t s = 0; s < slots; s += 37) {
    const std::uint32_t entries[] = {s, (s * 7 + 3) % slots, (s * 13 + 5) % slots};
    SCOPED_TRACE(::testing::Message() << "slot " << s);
    expect_same_answers(
        hnsw_search_layer_multi(carried.layers[0], carried.node_count, entries, 24, view, s),
        hnsw_search_layer_multi(plain.layers[0], plain.node_count, entries, 24, view, s));
    EXPECT_EQ(
        hnsw_nearest_on_layer_to_slot(carried.layers[0], carried.node_count, entries[1], view, s),
        hnsw_nearest_on_layer_to_slot(plain.layers[0], plain.node_count, entries[1], view, s));
  }
}

struct Shape {
  std::uint64_t dimension;
  std::uint8_t metric;
};

// Dimensions with and without a tail past the blocks of eight and past a cache line, each metric.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {1, kMetricEuclidean}, {3, kMetricCosine},       {7, kMetricDotProduct},
      {8, kMetricEuclidean}, {13, kMetricCosine},      {17, kMetricEuclidean},
      {100, kMetricCosine},  {100, kMetricDotProduct}, {131, kMetricEuclidean},
  };
  return all;
}

// Both forms of the sums, where the processor has the wide one.
std::vector<bool> sum_forms() {
  std::vector<bool> forms{false};
  if (hnsw_set_wide_sums(true)) forms.push_back(true);
  return forms;
}

TEST(HnswCarriedVectors, SearchesAnswerAsTheStoresBuffersDo) {
  const bool was_wide = hnsw_wide_sums();
  for (const bool wide : sum_forms()) {
    hnsw_set_wide_sums(wide);
    for (const Shape& shape : shapes()) {
      SCOPED_TRACE(::testing::Message() << "dimension " << shape.dimension << " metric "
                                        << int{shape.metric} << " wide " << wide);
      const Buffers b = random_buffers(400, shape.dimension, 71);
      const Buffers queries = random_buffers(6, shape.dimension, 72);
      HnswIndex index = empty_index(shape.metric, shape.dimension, 4, 24, 16, 3);
      for (std::uint64_t s = 0; s < 400; ++s) {
        ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, shape.dimension));
      }
      ASSERT_GE(index.max_level, 2u);
      // Every carried vector and norm is the store's, bit for bit.
      for (std::uint32_t s = 0; s < 400; ++s) {
        const float* carried = index.layers[0].vector(s);
        for (std::uint64_t i = 0; i < shape.dimension; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(carried[i]),
                    std::bit_cast<std::uint32_t>(b.vectors[s * shape.dimension + i]));
        }
        ASSERT_EQ(index.layers[0].norm(s), b.norms[s]);
      }
      const HnswIndex plain = uncarried(index);
      expect_searches_agree(index, plain, b.view(shape.metric), queries);
      // A view short of the index's slots bounds both searches alike.
      HnswVectorView short_view = b.view(shape.metric);
      short_view.norms = short_view.norms.first(300);
      expect_searches_agree(index, plain, short_view, queries);
    }
  }
  hnsw_set_wide_sums(was_wide);
}

// Building with vectors carried from the first insert, and building with layer 0 reading the
// store's buffers, give the same lists.
TEST(HnswCarriedVectors, InsertsBuildWhatTheStoresBuffersBuild) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(::testing::Message() << "dimension " << shape.dimension);
    const Buffers b = random_buffers(300, shape.dimension, 73);
    HnswIndex carried = empty_index(shape.metric, shape.dimension, 5, 20, 16, 4);
    HnswIndex plain = carried;
    for (std::uint64_t s = 0; s < 300; ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(carried, s, b.vectors, b.norms, shape.dimension));
      ASSERT_TRUE(hnsw_insert_incremental(plain, s, b.vectors, b.norms, shape.dimension));
      if (s == 0) plain.layers[0].carry_vectors(0);
    }
    EXPECT_EQ(carried, plain);
    EXPECT_EQ(plain.layers[0].vector_dimension(), 0u);
  }
}

// Vectors that change in the store, then relinks one by one or by the store's sync: the carried
// copies follow, and the lists and answers stay those of the index that reads the store's buffers.
TEST(HnswCarriedVectors, ChangedVectorsRelinkAsTheStoresBuffersDo) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(::testing::Message() << "dimension " << shape.dimension);
    const std::uint64_t d = shape.dimension;
    Buffers b = random_buffers(250, d, 74);
    const Buffers moved = random_buffers(40, d, 75);
    const Buffers queries = random_buffers(5, d, 76);
    HnswIndex built = empty_index(shape.metric, d, 4, 24, 16, 5);
    for (std::uint64_t s = 0; s < 250; ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(built, s, b.vectors, b.norms, d));
    }
    // Every sixth slot takes a new vector.
    Ids changed;
    for (std::uint32_t i = 0; i < 40; ++i) {
      const std::uint32_t s = i * 6;
      std::copy_n(moved.vectors.begin() + i * d, d, b.vectors.begin() + s * d);
      b.norms[s] = moved.norms[i];
      changed.push_back(s);
    }
    const auto store_of = [&](const HnswIndex& index) {
      EmbeddingStore store;
      store.dimension = static_cast<std::uint32_t>(d);
      store.data = b.vectors;
      store.norms = b.norms;
      store.index = index;
      store.pending->slots = {changed.begin(), changed.end()};
      store.pending->count = changed.size();
      store.pending->watermark = 250;
      return store;
    };
    EmbeddingStore carried = store_of(built);
    EmbeddingStore plain = store_of(uncarried(built));
    EXPECT_EQ(embedding_store_sync_hnsw(carried), changed.size());
    EXPECT_EQ(embedding_store_sync_hnsw(plain), changed.size());
    ASSERT_TRUE(carried.index && plain.index);
    expect_searches_agree(*carried.index, *plain.index, b.view(shape.metric), queries);

    // The same by hand, copying each changed vector before the relinks; the first relinked copies
    // its own.
    HnswIndex by_hand = built;
    for (const std::uint32_t s : changed) {
      if (s != changed.front()) hnsw_carry_vector(by_hand, s, b.vectors, b.norms);
    }
    for (const std::uint32_t s : changed) {
      ASSERT_TRUE(hnsw_relink_incremental(by_hand, s, b.vectors, b.norms, d));
    }
    expect_searches_agree(by_hand, *plain.index, b.view(shape.metric), queries);
  }
}

// An index given its vectors after its lists (as one loaded from a file is) answers as it did.
TEST(HnswCarriedVectors, VectorsGivenToStoredListsAnswerAsTheBuffersDo) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(::testing::Message() << "dimension " << shape.dimension);
    const Buffers b = random_buffers(200, shape.dimension, 77);
    const Buffers queries = random_buffers(4, shape.dimension, 78);
    HnswIndex built = empty_index(shape.metric, shape.dimension, 4, 24, 16, 6);
    for (std::uint64_t s = 0; s < 200; ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(built, s, b.vectors, b.norms, shape.dimension));
    }
    const HnswIndex plain = uncarried(built);
    HnswIndex loaded = plain;
    hnsw_carry_vectors(loaded, b.vectors, b.norms);
    expect_searches_agree(loaded, plain, b.view(shape.metric), queries);
    // Buffers short of the index's slots are not carried.
    HnswIndex short_of = plain;
    hnsw_carry_vectors(short_of, std::span<const float>(b.vectors).first(199 * shape.dimension),
                       b.norms);
    EXPECT_EQ(short_of.layers[0].vector_dimension(), 0u);
  }
}

// The selection as its rule reads, one distance at a time.
Ids select_one_at_a_time(const HnswVectorView& view, std::uint32_t slot,
                         std::vector<HnswCandidate> candidates, std::uint64_t bound) {
  std::erase_if(candidates, [&](const HnswCandidate& c) { return c.slot == slot; });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.distance < b.distance; });
  Ids accepted;
  Ids set_aside;
  for (const HnswCandidate& c : candidates) {
    if (accepted.size() >= bound) break;
    bool diverse = true;
    for (const std::uint32_t a : accepted) {
      diverse = diverse && c.distance < hnsw_slot_distance(view, c.slot, a);
    }
    (diverse ? accepted : set_aside).push_back(c.slot);
  }
  for (const std::uint32_t s : set_aside) {
    if (accepted.size() < bound) accepted.push_back(s);
  }
  return accepted;
}

// The distances and the selection the build scores in batches, on the carried rows and on the
// store's buffers, against one distance at a time: lists of every length up to past three
// batches, so that each leaves a different tail.
TEST(HnswCarriedVectors, BatchedBuildDistancesAnswerAsOneAtATime) {
  const bool was_wide = hnsw_wide_sums();
  for (const bool wide : sum_forms()) {
    hnsw_set_wide_sums(wide);
    for (const Shape& shape : shapes()) {
      SCOPED_TRACE(::testing::Message() << "dimension " << shape.dimension << " wide " << wide);
      const Buffers b = random_buffers(60, shape.dimension, 79);
      HnswIndex index = empty_index(shape.metric, shape.dimension, 4, 24, 16, 7);
      for (std::uint64_t s = 0; s < 60; ++s) {
        ASSERT_TRUE(hnsw_insert_incremental(index, s, b.vectors, b.norms, shape.dimension));
      }
      const HnswVectorView view = b.view(shape.metric);
      const HnswRows carried = hnsw_rows(index.layers[0], 60, view);
      ASSERT_NE(carried.vectors, view.vectors.data());
      for (const HnswRows& rows : {carried, HnswRows::of(view)}) {
        for (std::uint32_t length = 0; length <= 14; ++length) {
          const std::uint32_t slot = length * 3;
          Ids slots;
          for (std::uint32_t i = 0; i < length; ++i) slots.push_back((slot + 1 + i * 4) % 60);
          std::vector<float> batched(length);
          hnsw_slot_distances(rows, shape.metric, slot, slots, batched.data());
          std::vector<HnswCandidate> candidates;
          for (std::uint32_t i = 0; i < length; ++i) {
            const float one = hnsw_slot_distance(view, slot, slots[i]);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(batched[i]), std::bit_cast<std::uint32_t>(one))
                << length << " " << i;
            candidates.push_back({slots[i], one});
          }
          for (const std::uint64_t bound : {1u, 3u, 8u}) {
            EXPECT_EQ(hnsw_select_neighbors(rows, shape.metric, slot, candidates, bound),
                      select_one_at_a_time(view, slot, candidates, bound))
                << length << " " << bound;
          }
        }
      }
    }
  }
  hnsw_set_wide_sums(was_wide);
}

}  // namespace
}  // namespace hnsw_carried_vectors_tests
}  // namespace tarnel::engine
