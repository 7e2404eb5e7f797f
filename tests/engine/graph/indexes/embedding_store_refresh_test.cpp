/*
 * Checks how a store of embeddings brings its HNSW index up to date before a search, and when it
 * declines to. The lag counts changed slots still waiting plus slots the index has not reached,
 * and embedding_store_refresh compares it with the store's limit. On success it returns an
 * HnswRead, which gives access to the store and index and holds the store's lock shared for as
 * long as it lives. Otherwise it returns nothing and the caller has no index to search.
 */
#include "engine/graph/indexes/embedding_store_refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "tests/engine/graph/indexes/hnsw_test_store.h"

namespace tarnel::engine {
namespace embedding_store_refresh_tests {
namespace {

using hnsw_test::empty_index;
using hnsw_test::random_buffers;

// Six slots of three floats; the first `indexed` are in the index when it has one.
EmbeddingStore store_of(bool with_index, std::uint32_t indexed, std::uint64_t pending_count,
                        std::uint64_t auto_refresh_limit) {
  const auto b = random_buffers(6, 3, 5);
  EmbeddingStore store;
  store.dimension = 3;
  store.data = b.vectors;
  store.norms = b.norms;
  // Slot s belongs to node 10 + s, and the two mappings have to stay inverses of each other.
  for (std::uint32_t s = 0; s < 6; ++s) {
    store.slot_nodes.push_back(10 + s);
    store.node_slots[10 + s] = s;
  }
  if (with_index) {
    HnswIndex index = empty_index(kMetricCosine, 3);
    for (std::uint64_t s = 0; s < indexed; ++s) {
      // Slots go in by rising number without gaps. EXPECT is used because gtest's ASSERT macros
      // return without a value, which a function returning a store does not allow.
      EXPECT_TRUE(hnsw_insert_incremental(index, s, store.data, store.norms, 3));
    }
    store.index = index;
  }
  // Slots from the watermark upward count as new. The pending count is set apart from the pending
  // set, so a case can choose a lag without any index behind it.
  store.pending->watermark = indexed;
  store.pending->count = pending_count;
  for (std::uint64_t s = 0; s < pending_count && s < indexed; ++s) {
    store.pending->slots.insert(static_cast<std::uint32_t>(s));
  }
  store.auto_refresh_limit.store(auto_refresh_limit);
  return store;
}

// The lag is the pending count plus the slots at or above the watermark: 2 + (6 - 5) = 3 for
// "changed and new". A watermark of 9 over six slots must add nothing; an unsigned 6 - 9 would
// wrap to a huge lag.
TEST(EmbeddingStoreLag, CountsPendingAndUnindexedSlots) {
  const struct {
    const char* name;
    std::uint32_t watermark;
    std::uint64_t pending;
    std::uint64_t lag;
  } cases[] = {
      {"current", 6, 0, 0},
      {"two new slots", 4, 0, 2},
      {"three changed slots", 6, 3, 3},
      {"changed and new", 5, 2, 3},
      {"watermark above the slots", 9, 1, 1},
      {"nothing indexed", 0, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmbeddingStore store = store_of(false, 0, 0, 0);
    store.pending->watermark = c.watermark;
    store.pending->count = c.pending;
    EXPECT_EQ(embedding_store_lag(store), c.lag);
  }
}

// An index without lag is served even from a read-only graph, since nothing has to be written. The
// limit is inclusive: a lag of 2 with limit 2 is caught up, while 1 changed and 2 new slots make 3
// and are refused. A refusal leaves lag and index as they were, and a missing index is not built
// here.
TEST(EmbeddingStoreRefresh, CatchesUpOnlyAWritableGraphWithinTheLimit) {
  const struct {
    const char* name;
    bool with_index;
    std::uint32_t indexed;
    std::uint64_t pending;
    std::uint64_t limit;
    bool read_only;
    bool served;
    std::uint64_t lag_after;
    std::uint64_t indexed_after;  // the index's node count
  } cases[] = {
      {"current index", true, 6, 0, 0, false, true, 0, 6},
      {"current index of a read-only graph", true, 6, 0, 0, true, true, 0, 6},
      {"new slots within the limit", true, 4, 0, 2, false, true, 0, 6},
      {"changed slots within the limit", true, 6, 2, 5, false, true, 0, 6},
      {"lagging, read-only", true, 4, 0, 10, true, false, 2, 4},
      {"lagging beyond the limit", true, 4, 1, 2, false, false, 3, 4},
      {"no index", false, 6, 0, 10, false, false, 0, 0},
      {"no index, lagging", false, 0, 0, 10, false, false, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmbeddingStore store = store_of(c.with_index, c.indexed, c.pending, c.limit);
    // The read stays in scope to the end of the round, so the checks below run while it still
    // holds the lock.
    const std::optional<HnswRead> read = embedding_store_refresh(store, c.read_only);
    EXPECT_EQ(read.has_value(), c.served);
    if (read) {
      // Comparing addresses shows that the read refers to the store and its index themselves, not
      // to copies.
      EXPECT_EQ(&read->store(), &store);
      EXPECT_EQ(&read->index(), &*store.index);
    }
    EXPECT_EQ(embedding_store_lag(store), c.lag_after);
    EXPECT_EQ(embedding_store_has_index(store), c.with_index);
    EXPECT_EQ(store.index ? store.index->node_count : 0, c.indexed_after);
  }
}

// A read keeps writers out until it is dropped, while other readers still get in.
TEST(EmbeddingStoreRefresh, AReadHoldsTheStoreLockShared) {
  EmbeddingStore store = store_of(true, 6, 0, 0);
  std::optional<HnswRead> read = embedding_store_refresh(store, false);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(store.lock->try_lock());
  ASSERT_TRUE(store.lock->try_lock_shared());
  // This shared hold is the test's own and must be given back, or the exclusive attempt below
  // would fail even after the read is gone.
  store.lock->unlock_shared();
  EXPECT_TRUE(embedding_store_has_index(store));

  read.reset();
  ASSERT_TRUE(store.lock->try_lock());
  store.lock->unlock();
}

// A refresh whose catching up fails drops the index; the store then has none to serve.
TEST(EmbeddingStoreRefresh, GivesNothingWhenCatchingUpDropsTheIndex) {
  // Two slots are missing and the limit is 10, so the refresh does try to catch up and reaches the
  // failing insert instead of declining early.
  EmbeddingStore store = store_of(true, 4, 0, 10);
  store.index->dimension = 7;  // no slot can be linked into an index of another dimension
  EXPECT_FALSE(embedding_store_refresh(store, false).has_value());
  EXPECT_FALSE(embedding_store_has_index(store));
}

}  // namespace
}  // namespace embedding_store_refresh_tests
}  // namespace tarnel::engine
