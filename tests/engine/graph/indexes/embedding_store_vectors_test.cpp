// A store whose vectors live in its index's layer-0 rows (embedding_store_vectors.h) against the
// same store keeping its own array: the same vectors read, the same search answers bit for bit,
// the same lists after relinks, and the vectors still read once the index is dropped.

#include "engine/graph/indexes/embedding_store_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/embedding_store_sync.h"
#include "engine/graph/indexes/embedding_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace embedding_store_vectors_tests {
namespace {

using hnsw_test::Buffers;
using hnsw_test::empty_index;
using hnsw_test::random_buffers;

// A store of `b`'s vectors, slot s for node 1000 + s, with an index built over every slot. The
// index's rows carry a copy of the vectors beside the store's array.
EmbeddingStore indexed_store(const Buffers& b, std::uint8_t metric, std::uint64_t m) {
  EmbeddingStore store;
  store.dimension = static_cast<std::uint32_t>(b.dimension);
  store.data = b.vectors;
  store.norms = b.norms;
  for (std::uint32_t s = 0; s < b.norms.size(); ++s) {
    store.slot_nodes.push_back(1000 + s);
    store.node_slots[1000 + s] = s;
  }
  HnswIndex index = empty_index(metric, b.dimension, m, 40, 10, 3);
  for (std::uint64_t s = 0; s < b.norms.size(); ++s) {
    EXPECT_TRUE(hnsw_insert_incremental(index, s, store.data, store.norms, b.dimension));
  }
  store.index = std::move(index);
  store.pending->watermark = static_cast<std::uint32_t>(b.norms.size());
  return store;
}

void expect_vectors_read(const EmbeddingStore& store, const Buffers& b) {
  ASSERT_EQ(embedding_store_vector_count(store), b.norms.size());
  for (std::uint32_t s = 0; s < b.norms.size(); ++s) {
    const auto read = embedding_vector_of_node(store, 1000 + s);
    ASSERT_TRUE(read.has_value()) << s;
    const auto want = b.view(0).vector(s);
    EXPECT_TRUE(std::ranges::equal(read->values, want)) << s;
    EXPECT_EQ(read->norm, b.norms[s]);
  }
}

void expect_same_searches(const EmbeddingStore& shared, const EmbeddingStore& kept,
                          const Buffers& queries, std::uint64_t ef) {
  const std::uint8_t metric = kept.index->metric;
  for (std::uint32_t q = 0; q < queries.norms.size(); ++q) {
    const auto query = queries.view(metric).vector(q);
    const auto a = hnsw_knn_search(*shared.index, query, 10, ef, queries.norms[q],
                                   embedding_store_view(shared, metric));
    const auto b = hnsw_knn_search(*kept.index, query, 10, ef, queries.norms[q],
                                   embedding_store_view(kept, metric));
    ASSERT_EQ(a.size(), b.size()) << q;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].slot, b[i].slot) << q << " " << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i].distance),
                std::bit_cast<std::uint32_t>(b[i].distance))
          << q << " " << i;
    }
  }
}

TEST(EmbeddingStoreVectors, TheIndexsRowsAnswerAsTheStoresOwnArray) {
  struct Case {
    std::uint64_t dimension;
    std::uint8_t metric;
    std::uint64_t m;
    std::uint64_t ef;
  };
  const std::vector<Case> cases{
      {3, kMetricEuclidean, 2, 1},    {8, kMetricCosine, 4, 10},
      {16, kMetricDotProduct, 6, 40}, {100, kMetricEuclidean, 8, 16},
      {128, kMetricCosine, 16, 64},   {128, kMetricEuclidean, 16, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dimension " << c.dimension << ", metric " << int{c.metric}
                                      << ", M " << c.m << ", ef " << c.ef);
    const Buffers b = random_buffers(300, c.dimension, static_cast<std::uint32_t>(c.dimension));
    const Buffers queries = random_buffers(12, c.dimension, 99);
    EmbeddingStore kept = indexed_store(b, c.metric, c.m);
    EmbeddingStore shared = indexed_store(b, c.metric, c.m);
    ASSERT_TRUE(embedding_store_share_vectors(shared));
    EXPECT_FALSE(embedding_store_share_vectors(shared));
    EXPECT_EQ(shared.data.capacity(), 0u);
    EXPECT_EQ(shared.row_vectors, reinterpret_cast<const float*>(shared.index->layers[0].words()));
    EXPECT_EQ(*shared.index, *kept.index);
    expect_vectors_read(shared, b);
    expect_same_searches(shared, kept, queries, c.ef);

    // Relinking stale slots reads the rows in place and leaves them where they were.
    const float* rows = shared.row_vectors;
    for (EmbeddingStore* store : {&shared, &kept}) {
      store->pending->slots = {7, 150, 299};
      store->pending->count = 3;
      EXPECT_EQ(embedding_store_sync_hnsw(*store), 3u);
    }
    EXPECT_EQ(*shared.index, *kept.index);
    EXPECT_EQ(reinterpret_cast<const float*>(shared.index->layers[0].words()), rows);
    expect_vectors_read(shared, b);
    expect_same_searches(shared, kept, queries, c.ef);
  }
}

// A store hands its vectors over only when its index has a row for every slot.
TEST(EmbeddingStoreVectors, AStoreWithSlotsBeyondItsIndexKeepsItsArray) {
  const Buffers b = random_buffers(40, 8, 1);
  EmbeddingStore store = indexed_store(b, kMetricEuclidean, 4);
  Buffers more = b;
  more.add(std::vector<float>(8, 0.5f));
  store.data = more.vectors;
  store.norms = more.norms;
  store.slot_nodes.push_back(1040);
  store.node_slots[1040] = 40;
  EXPECT_FALSE(embedding_store_share_vectors(store));
  EXPECT_EQ(store.data, more.vectors);
  EXPECT_EQ(store.row_vectors, nullptr);
  expect_vectors_read(store, more);
  EmbeddingStore without_index;
  without_index.dimension = 8;
  without_index.data = b.vectors;
  without_index.norms = b.norms;
  EXPECT_FALSE(embedding_store_share_vectors(without_index));
}

// A relink that fails drops the index; the vectors it held stay where their readers find them.
TEST(EmbeddingStoreVectors, VectorsOutliveTheIndexThatHeldThem) {
  const Buffers b = random_buffers(60, 8, 4);
  EmbeddingStore store = indexed_store(b, kMetricEuclidean, 4);
  ASSERT_TRUE(embedding_store_share_vectors(store));
  const auto before = embedding_vector_of_node(store, 1010);
  ASSERT_TRUE(before.has_value());
  store.index->dimension = 9;  // every relink now fails its dimension check
  store.pending->slots = {3};
  store.pending->count = 1;
  EXPECT_EQ(embedding_store_sync_hnsw(store), 0u);
  EXPECT_FALSE(store.index.has_value());
  expect_vectors_read(store, b);
  const auto after = embedding_vector_of_node(store, 1010);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->values.data(), before->values.data());
}

}  // namespace
}  // namespace embedding_store_vectors_tests
}  // namespace tarnel::engine
