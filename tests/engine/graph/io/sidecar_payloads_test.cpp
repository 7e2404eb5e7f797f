/*
 * Tests the decoders for two payloads stored beside a graph, embeddings and time series, and the
 * consistency check that follows embedding decoding. Decoding accepts a store whose parts
 * disagree; check_embedding_cardinality then compares the numbers, the slot list and the
 * node-to-slot map. Code that uses decoded embeddings therefore depends on both steps, in that
 * order.
 */
#include "engine/graph/io/sidecar_payloads.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/codec/payload_frame.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace sidecar_payloads_tests {
namespace {

using fixtures::byte_span;
using fixtures::EmbeddingStoreFixture;

Result<EmbeddingStores, codec::CodecError> decode(const std::string& payload) {
  return codec::decode_exact(byte_span(payload), decode_embeddings_compact);
}

// Four numbers at dimension 2 are the vectors (3, 4) and (0, 1), with lengths 5 and 1. Nodes 7 and
// 9 take slots 0 and 1 in list order.
TEST(CheckEmbeddingCardinality, AcceptsConsistentStoresAndComputesNorms) {
  const std::string payload =
      fixtures::embeddings_payload({{"Doc", "vec", 2, {3, 4, 0, 1}, {7, 9}}});
  auto stores = decode(payload);
  ASSERT_TRUE(stores) << stores.error().message();
  ASSERT_TRUE(check_embedding_cardinality(*stores));
  const auto& store = stores->at({"Doc", "vec"});
  EXPECT_EQ(store.norms, (std::vector<float>{5, 1}));
  EXPECT_EQ(store.node_slots.at(9), 1u);
}

// Each case gets past the checks before the one it targets. Three slots of dimension 4 need 12
// numbers, not 11. Node 5 listed twice fills two slots but leaves one map key. In the last case
// the sizes agree, but the map sends node 5 to slot 1 while the list has it in slot 0.
TEST(CheckEmbeddingCardinality, RefusesInconsistentStores) {
  struct Case {
    const char* name;
    EmbeddingStoreFixture store;
    std::string expected;
  };
  const Case cases[] = {
      {"3 slots, dimension 4, 11 numbers",
       {"Doc", "vec", 4, std::vector<float>(11, 1.0f), {0, 1, 2}},
       "embedding data cardinality does not match its slot count"},
      {"node twice in the slot list",
       {"Doc", "vec", 1, {1, 2}, {5, 5}},
       "embedding node/slot maps have different cardinalities"},
      {"map pointing elsewhere",
       {"Doc",
        "vec",
        1,
        {1, 2},
        {5, 6},
        std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 1}, {6, 0}}},
       "embedding node/slot maps are not a bijection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stores = decode(fixtures::embeddings_payload({c.store}));
    // Decoding must succeed here, otherwise the refusal would not come from the check under test.
    ASSERT_TRUE(stores) << stores.error().message();
    const auto checked = check_embedding_cardinality(*stores);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(checked.error().message, c.expected);
  }
}

TEST(DecodeTimeseriesCompact, ReadsSeriesInOrder) {
  const std::string payload =
      fixtures::timeseries_payload({{3, "temp", {{-5, 1.5}, {10, 2.5}}}, {1, "rain", {}}});
  auto store = codec::decode_exact(byte_span(payload), decode_timeseries_compact);
  ASSERT_TRUE(store) << store.error().message();
  ASSERT_EQ(store->size(), 2u);
  EXPECT_EQ(store->at({3, "temp"}), (std::vector<TimeseriesPoint>{{-5, 1.5}, {10, 2.5}}));
  // A series without points keeps its key with an empty list; at() would throw if it had been
  // dropped.
  EXPECT_TRUE(store->at({1, "rain"}).empty());
}

}  // namespace
}  // namespace sidecar_payloads_tests
}  // namespace tarnel::engine
