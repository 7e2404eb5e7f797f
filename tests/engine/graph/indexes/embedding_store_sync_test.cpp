#include "engine/graph/indexes/embedding_store_sync.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace embedding_store_sync_tests {
namespace {

using hnsw_test::empty_index;
using hnsw_test::random_buffers;

EmbeddingStore store_of(std::uint64_t slots, std::uint64_t indexed) {
  const auto b = random_buffers(slots, 4, 21);
  EmbeddingStore store;
  store.dimension = 4;
  store.data = b.vectors;
  store.norms = b.norms;
  HnswIndex index = empty_index(kMetricEuclidean, 4);
  for (std::uint64_t s = 0; s < indexed; ++s) {
    EXPECT_TRUE(hnsw_insert_incremental(index, s, store.data, store.norms, 4));
  }
  store.index = index;
  store.pending->watermark = static_cast<std::uint32_t>(indexed);
  return store;
}

TEST(EmbeddingStoreSync, RelinksChangedSlotsAndInsertsNewOnes) {
  EmbeddingStore store = store_of(12, 8);
  store.pending->slots = {5, 2};
  store.pending->count = 2;
  EXPECT_EQ(embedding_store_sync_hnsw(store), 6u);  // 2, 5 relinked; 8 to 11 inserted
  ASSERT_TRUE(store.index.has_value());
  EXPECT_EQ(store.index->node_count, 12u);
  EXPECT_EQ(store.pending->watermark.load(), 12u);
  EXPECT_EQ(store.pending->count.load(), 0u);
  EXPECT_EQ(embedding_store_sync_hnsw(store), 0u);

  // The same steps one by one give the same index.
  EmbeddingStore by_hand = store_of(12, 8);
  for (const std::uint64_t s : {2, 5}) {
    ASSERT_TRUE(hnsw_relink_incremental(*by_hand.index, s, by_hand.data, by_hand.norms, 4));
  }
  for (std::uint64_t s = 8; s < 12; ++s) {
    ASSERT_TRUE(hnsw_insert_incremental(*by_hand.index, s, by_hand.data, by_hand.norms, 4));
  }
  EXPECT_EQ(*store.index, *by_hand.index);
}

TEST(EmbeddingStoreSync, DropsTheIndexAtTheFirstFailure) {
  EmbeddingStore store = store_of(6, 3);
  store.index->dimension = 5;  // every change now fails its dimension check
  EXPECT_EQ(embedding_store_sync_hnsw(store), 0u);
  EXPECT_FALSE(store.index.has_value());
  EXPECT_EQ(embedding_store_sync_hnsw(store), 0u);

  // A watermark behind the index's slot count makes the first new slot non-contiguous after
  // the relinks before it: those count, then the index goes.
  EmbeddingStore gap = store_of(6, 4);
  gap.pending->watermark = 5;
  gap.pending->slots = {1};
  gap.pending->count = 1;
  EXPECT_EQ(embedding_store_sync_hnsw(gap), 1u);
  EXPECT_FALSE(gap.index.has_value());
}

}  // namespace
}  // namespace embedding_store_sync_tests
}  // namespace tarnel::engine
