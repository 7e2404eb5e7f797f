/*
 * Checks how load_vector_index_section turns a payload into indexes on the embedding stores it is
 * given, and what it refuses. The first tests use a small hand-laid entry and spoil one part at a
 * time: an entry that decodes but does not fit is left out alone, while a section that cannot be
 * read installs nothing. The later tests build real indexes by insertion, write them out, load
 * them against a store with the same vectors and compare the result with the built index. The last
 * one also measures the heap around the load, so what is allocated before each reading matters.
 */
#include "engine/graph/io/container/vector_index_section.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/graph/indexes/embedding_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/vector_index_writer.h"

namespace tarnel::engine {
namespace vector_index_section_tests {
namespace {

using fixtures::byte_span;
using fixtures::CompactWriter;

// An index over four slots: all on layer 0 except slot 0, which also sits on layer 1.
fixtures::VectorIndexFixture entry() {
  fixtures::VectorIndexFixture e;
  e.node_type = "Doc";
  e.property = "vec";
  e.m = 2;
  e.dimension = 2;
  e.node_count = 4;
  e.levels = {1, 0, 0, 0};
  // Indexed by slot, then by layer: slot 0 has three neighbours on layer 0 and none on layer 1.
  // Links need not go both ways: slot 0 lists 3, but slot 3 lists only 2.
  e.layers = {{{1, 2, 3}, {}}, {{0}}, {{0, 3}}, {{2}}};
  e.entry_point = 0;
  e.max_level = 1;
  e.insertion_count = 4;
  e.indexed_slot_count = 4;
  e.auto_refresh_limit = 100;
  e.stale_slots = {3};
  return e;
}

std::string section(const std::vector<fixtures::VectorIndexFixture>& entries,
                    std::uint32_t version = 3) {
  return fixtures::vector_index_payload(entries, version);
}

EmbeddingStores stores() {
  EmbeddingStores out;
  auto& store = out[{"Doc", "vec"}];
  store.dimension = 2;
  // Four slots of two floats, matching the node count and dimension of entry().
  store.data = std::vector<float>(8, 1.0f);
  store.slot_nodes = {10, 11, 12, 13};
  // The inverse of slot_nodes: node 10 is slot 0 and node 13 is slot 3.
  for (std::uint32_t i = 0; i < 4; ++i) store.node_slots[10 + i] = i;
  return out;
}

// Each case starts from the valid entry() and changes it; the return value counts the entries
// installed.
TEST(LoadVectorIndexSection, InstallsOnlyEntriesThatFit) {
  struct Case {
    const char* name;
    fixtures::VectorIndexFixture entry;
    bool installed;
  };
  std::vector<Case> cases;
  // With M = 2, layer 0 takes up to 4 neighbours, so the three of slot 0 fit.
  cases.push_back({"layer 0 above M, within 2 × M", entry(), true});
  {
    fixtures::VectorIndexFixture e = entry();
    e.m = 1;  // below the smallest M
    cases.push_back({"M of 1", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    e.m = 2;
    // Five levels for a node count of 4.
    e.levels = {1, 0, 0, 0, 0};
    cases.push_back({"levels longer than N", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    e.levels = {1, 1, 0, 0};
    e.layers[1] = {{0}, {0}};
    // Three neighbours on layer 1, where the limit is M = 2 and not the doubled one of layer 0.
    e.layers[0][1] = {1, 2, 3};
    cases.push_back({"M + 1 on layer 1", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    e.layers[3][0] = {3};
    cases.push_back({"own neighbour", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    e.layers[3][0] = {2, 2};
    cases.push_back({"repeated neighbour", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    e.layers[1][0] = {0};
    e.layers[0][1] = {1};  // slot 1 has level 0: not on layer 1
    cases.push_back({"neighbour below the layer", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    // Four slots are numbered 0 to 3, so 4 is the first number out of range.
    e.stale_slots = {4};
    cases.push_back({"stale slot at the count", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    // The highest level of any slot is 1.
    e.max_level = 2;
    cases.push_back({"max level disagrees", e, false});
  }
  {
    fixtures::VectorIndexFixture e = entry();
    // 2 × M wraps to 2 in 64 bits; the bound saturates instead, so three ids still fit.
    e.m = (std::uint64_t{1} << 63) + 1;
    cases.push_back({"huge M saturates", e, true});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh stores for each case, since a successful load changes them.
    auto s = stores();
    const std::string payload = section({c.entry});
    EXPECT_EQ(load_vector_index_section(byte_span(payload), s), c.installed ? 1u : 0u);
    const auto& store = s.at({"Doc", "vec"});
    EXPECT_EQ(store.index.has_value(), c.installed);
    if (c.installed) {
      // The watermark stands at the four indexed slots; the pending count and set come from the
      // one stale slot, 3.
      EXPECT_EQ(store.pending->watermark.load(), 4u);
      EXPECT_EQ(store.pending->count.load(), 1u);
      EXPECT_EQ(store.auto_refresh_limit.load(), 100u);
      EXPECT_EQ(store.pending->slots, (std::set<std::uint32_t>{3}));
    }
  }
}

// Here the fault stops the section from being read as a whole, so even a good entry is not
// installed: in the "metric 3" case the first entry is valid and the count is still 0.
TEST(LoadVectorIndexSection, LeavesOutWholeSectionsItCannotRead) {
  fixtures::VectorIndexFixture bad_metric = entry();
  bad_metric.metric = 3;
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"version 2", section({entry()}, 2)},
      {"metric 3", section({entry(), bad_metric})},
      {"trailing byte", section({entry()}) + "x"},
      {"short", "TRNVIDX1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = stores();
    EXPECT_EQ(load_vector_index_section(byte_span(c.payload), s), 0u);
    EXPECT_FALSE(s.at({"Doc", "vec"}).index.has_value());
  }
}

TEST(LoadVectorIndexSection, DropsAnEntryWithoutAStoreAndKeepsTheNext) {
  auto s = stores();
  std::string payload = "TRNVIDX1";
  fixtures::put_le32(payload, 3);
  CompactWriter w;
  // The count shares a writer with the first entry, so offsets into `first` include the count's
  // byte.
  w.count(2);
  fixtures::write_vector_index_entry(w, entry());
  std::string first = w.take();
  // Rename the first entry's node type: "Doc" → "Dog".
  first[2] = 'g';
  CompactWriter second;
  fixtures::write_vector_index_entry(second, entry());
  payload += first + second.take();
  // The entry after the dropped one is still read and installed, which the count of 1 shows.
  EXPECT_EQ(load_vector_index_section(byte_span(payload), s), 1u);
  EXPECT_TRUE(s.at({"Doc", "vec"}).index.has_value());
}

// A store of `rows` vectors of three floats, with an index built over them by insertion.
struct BuiltStore {
  EmbeddingStore store;
  // Kept beside the store and not in store.index, so that a test can move the store away, let the
  // loader fill its index and compare that with this one.
  HnswIndex index;
};

// Every row must hold three floats. Slot s belongs to node 100 + s, and with no rows both the
// store and the index stay empty.
BuiltStore built_store(const std::vector<std::vector<float>>& rows, std::uint64_t m) {
  BuiltStore out;
  EmbeddingStore& store = out.store;
  store.dimension = 3;
  for (std::uint32_t s = 0; s < rows.size(); ++s) {
    store.data.insert(store.data.end(), rows[s].begin(), rows[s].end());
    store.norms.push_back(
        std::sqrt(rows[s][0] * rows[s][0] + rows[s][1] * rows[s][1] + rows[s][2] * rows[s][2]));
    store.slot_nodes.push_back(100 + s);
    store.node_slots[100 + s] = s;
  }
  HnswIndex& index = out.index;
  // The parameters are set before the first insertion, because the graph is built under them.
  index.m = m;
  index.ef_construction = 12;
  index.ef_search = 6;
  index.metric = 2;
  index.dimension = 3;
  index.level_seed = 9;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    const auto done = hnsw_insert_incremental(index, s, store.data, store.norms, 3);
    EXPECT_TRUE(done.has_value()) << done.error();
  }
  return out;
}

// The entry a writer stores for `index`: its lists slot by slot.
fixtures::VectorIndexFixture stored_entry(const HnswIndex& index) {
  fixtures::VectorIndexFixture e;
  e.node_type = "Doc";
  e.property = "vec";
  e.m = index.m;
  e.ef_construction = index.ef_construction;
  e.ef_search = index.ef_search;
  e.metric = index.metric;
  e.dimension = index.dimension;
  e.node_count = index.node_count;
  e.levels = index.levels;
  // The index groups its links by layer, with a row for each slot; the entry wants them by slot,
  // then by layer.
  e.layers = hnsw_nested_lists(index);
  e.entry_point = index.entry_point;
  e.max_level = index.max_level;
  e.level_seed = index.level_seed;
  e.insertion_count = index.insertion_count;
  // Declares every slot of the index as covered.
  e.indexed_slot_count = static_cast<std::uint32_t>(index.node_count);
  // Not part of the index, so it is a constant: two entries made from equal indexes then give
  // equal bytes.
  e.auto_refresh_limit = 7;
  return e;
}

// A load must lose nothing: the installed index equals the built one and writes the payload it
// came from.
TEST(LoadVectorIndexSection, AnInstalledIndexIsTheBuiltOneAndWritesTheSameBytes) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  std::vector<std::vector<float>> random_rows(80, std::vector<float>(3));
  for (auto& row : random_rows) {
    for (float& x : row) x = component(rng);
  }
  struct Case {
    const char* name;
    std::vector<std::vector<float>> rows;
    std::uint64_t m;
  };
  const std::vector<Case> cases{
      {"no slot", {}, 2},
      {"one slot", {{1, 2, 3}}, 2},
      {"duplicates", std::vector<std::vector<float>>(9, {0.5f, 0.5f, 0.5f}), 2},
      {"eighty random, M 2", random_rows, 2},
      {"eighty random, M 5", random_rows, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltStore built = built_store(c.rows, c.m);
    const std::string payload = section({stored_entry(built.index)});
    EmbeddingStores stores;
    // Only the store is moved out; built.index stays valid for the comparison below.
    stores.emplace(std::pair<std::string, std::string>{"Doc", "vec"}, std::move(built.store));
    ASSERT_EQ(load_vector_index_section(byte_span(payload), stores), 1u);
    const auto& installed = stores.at({"Doc", "vec"}).index;
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(*installed, built.index);
    EXPECT_EQ(section({stored_entry(*installed)}), payload);
    // Layer 0 carries the store's vectors, which a search reads in place of the store's.
    const EmbeddingStore& store = stores.at({"Doc", "vec"});
    // Runs over the rows of the case and not over store.data, which the store gives up once the
    // index carries the vectors.
    for (std::uint32_t s = 0; s < c.rows.size(); ++s) {
      ASSERT_EQ(installed->layers[0].vector_dimension(), 3u);
      const float* carried = installed->layers[0].vector(s);
      // The payload holds links but no vectors, so these floats can only have come from the store.
      EXPECT_EQ(std::vector<float>(carried, carried + 3), c.rows[s]);
      EXPECT_EQ(installed->layers[0].norm(s), store.norms[s]);
    }
  }
}

// The bytes the allocator has handed out and not taken back, mapped chunks included.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks may be mapped on their own and then count in hblkhd, not uordblks. Without that
  // term, taking or freeing a big vector array, such as 400 x 128 floats = 204,800 bytes, could go
  // unseen.
  return info.uordblks + info.hblkhd;
}

// A store of `count` random vectors of `dimension` floats, for node indexes 100 and up.
EmbeddingStore random_store(std::uint32_t count, std::uint32_t dimension, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  EmbeddingStore store;
  store.dimension = dimension;
  for (std::uint32_t s = 0; s < count; ++s) {
    // Summed in double and narrowed once at the end, which keeps rounding small over many
    // components.
    double squares = 0;
    for (std::uint32_t d = 0; d < dimension; ++d) {
      store.data.push_back(component(rng));
      squares += double{store.data.back()} * store.data.back();
    }
    store.norms.push_back(static_cast<float>(std::sqrt(squares)));
    store.slot_nodes.push_back(100 + s);
    store.node_slots[100 + s] = s;
  }
  return store;
}

// Installing an index over every slot of a store leaves one copy of the vectors, in the index's
// layer-0 rows: the store lets go of its array, every vector read finds the same floats in the
// rows, and the heap grows by less than the rows the index lays out.
TEST(LoadVectorIndexSection, AnInstalledIndexHoldsTheStoresOneCopyOfTheVectors) {
  struct Case {
    std::uint32_t count;
    std::uint32_t dimension;
    std::uint64_t m;
  };
  for (const Case& c :
       std::vector<Case>{{300, 8, 4}, {300, 16, 8}, {200, 100, 16}, {400, 128, 16}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " x " << c.dimension << ", M " << c.m);
    EmbeddingStore built = random_store(c.count, c.dimension, c.dimension);
    // The loader empties the store's array, so the expected floats are copied first.
    const std::vector<float> vectors = built.data;
    HnswIndex index;
    index.m = c.m;
    index.ef_construction = 24;
    index.ef_search = 8;
    index.metric = 2;
    index.dimension = c.dimension;
    index.level_seed = 5;
    for (std::uint64_t s = 0; s < c.count; ++s) {
      ASSERT_TRUE(hnsw_insert_incremental(index, s, built.data, built.norms, c.dimension));
    }
    const std::string payload = section({stored_entry(index)});
    EmbeddingStores stores;
    stores.emplace(std::pair<std::string, std::string>{"Doc", "vec"}, std::move(built));
    // The payload, the built index, the copied vectors and the filled store already exist here, so
    // the difference covers the load alone.
    const std::size_t heap_before = heap_in_use();
    ASSERT_EQ(load_vector_index_section(byte_span(payload), stores), 1u);
    const std::size_t heap_after = heap_in_use();
    const EmbeddingStore& store = stores.at({"Doc", "vec"});
    ASSERT_TRUE(store.index.has_value());
    EXPECT_EQ(store.index->layers, index.layers);
    const HnswLayerLinks& rows = store.index->layers[0];
    // The stride counts 32-bit words and spans a slot's whole row, the vector included.
    const std::size_t row_bytes = rows.row_count() * rows.stride() * sizeof(std::uint32_t);
    // Checks the capacity and not the size, since a vector that was merely cleared would keep its
    // memory.
    EXPECT_EQ(store.data.capacity(), 0u);
    // The rows are new, but the store's array is freed in exchange, so the growth must stay below
    // their size; keeping both copies would reach it. The subtraction is signed because the heap
    // may also shrink.
    EXPECT_LT(static_cast<std::int64_t>(heap_after) - static_cast<std::int64_t>(heap_before),
              static_cast<std::int64_t>(row_bytes));
    const auto* first = reinterpret_cast<const float*>(rows.words());
    for (std::uint32_t s = 0; s < c.count; ++s) {
      const auto read = embedding_vector_of_node(store, 100 + s);
      ASSERT_TRUE(read.has_value());
      // Comparing addresses shows that the read points into the rows and is not a copy. A row
      // begins with its vector, so slot 2 starts 2 x stride words in.
      EXPECT_EQ(read->values.data(), first + std::size_t{s} * rows.stride()) << s;
      // The copied vectors are packed without links: with dimension 8, slot 2 is floats 16 to 23.
      EXPECT_TRUE(std::equal(read->values.begin(), read->values.end(),
                             vectors.begin() + std::size_t{s} * c.dimension,
                             vectors.begin() + std::size_t{s + 1} * c.dimension))
          << s;
      EXPECT_EQ(read->norm, store.norms[s]);
    }
    // The first node index past the store has no slot, so it yields no vector.
    EXPECT_FALSE(embedding_vector_of_node(store, 100 + c.count).has_value());
  }
}

}  // namespace
}  // namespace vector_index_section_tests
}  // namespace tarnel::engine
