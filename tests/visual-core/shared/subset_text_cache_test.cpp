/*
 * Checks that kept JSON texts for a subset's node and edge lists match freshly written ones byte
 * for byte. The helpers build a subset and render it through a write callback, which gives the
 * reference text. The lookup receives only the subset, so the tests vary the order of lookups to
 * catch a stale text coming back. The last test compares a whole shared record frame with the JSON
 * of its snapshot.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/shared/shared_update.h"
#include "visual-core/shared/shared_wire_meta.h"
#include "visual-core/shared/slice_text_cache.h"

namespace tarnel::visual {
namespace subset_text_cache_tests {
namespace {

namespace json = engine::json;

// A failed write is recorded as a test failure but does not end the function, so the caller still
// gets whatever the sink holds.
template <class Write>
std::string text_of(Write write) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  EXPECT_TRUE(write(writer).has_value());
  return std::move(sink).take();
}

// The subset as the record writer writes it, with no kept texts.
std::string subset_written(const SubsetSnapshot& subset) {
  return text_of([&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, subset); });
}

// Visible counts follow the list sizes, while loaded_nodes is 7 whatever the lists hold.
SubsetSnapshot subset_of(std::vector<NodeHandle> nodes, std::vector<std::uint32_t> edge_ids) {
  SubsetSnapshot subset;
  subset.visible_nodes = std::move(nodes);
  subset.visible_edge_ids = std::move(edge_ids);
  subset.counts.loaded_nodes = 7;
  subset.counts.visible_nodes = static_cast<std::uint32_t>(subset.visible_nodes.size());
  subset.counts.visible_edges = static_cast<std::uint32_t>(subset.visible_edge_ids.size());
  return subset;
}

TEST(SubsetTextCache, TheTextsAreAlwaysTheWritersTextsOfTheListsAskedFor) {
  // The quote inside the generation must be escaped in JSON, and 4294967295 is the largest u32
  // node id.
  const SubsetSnapshot first = subset_of({{"g1", 0}, {"g1", 5}, {"g\"2", 4294967295u}}, {0, 9, 12});
  // Same sizes, one member changed in each list.
  const SubsetSnapshot second =
      subset_of({{"g1", 0}, {"g1", 6}, {"g\"2", 4294967295u}}, {0, 9, 13});
  // A handle of another generation with the same node id.
  const SubsetSnapshot third = subset_of({{"g0", 0}, {"g1", 6}, {"g\"2", 4294967295u}}, {0, 9, 13});
  const SubsetSnapshot empty = subset_of({}, {});
  // The order covers an immediate repeat, a change, a return to an earlier subset and moves to and
  // from empty lists. A cache keyed on list sizes alone would answer second with the text of
  // first, since both hold three nodes and three edges.
  const std::array<const SubsetSnapshot*, 8> asked = {&first, &first, &second, &first,
                                                      &third, &empty, &empty,  &second};
  for (const SubsetSnapshot* subset : asked) {
    const SubsetTexts texts = subset_text_cache_lookup(*subset);
    // Stops the test here on null, because both pointers are dereferenced below.
    ASSERT_NE(texts.visible_nodes, nullptr);
    ASSERT_NE(texts.visible_edge_ids, nullptr);
    EXPECT_EQ(*texts.visible_nodes, text_of([&](json::JsonWriter& w) {
      return wire_write_subset_visible_nodes(w, subset->visible_nodes);
    }));
    EXPECT_EQ(*texts.visible_edge_ids, text_of([&](json::JsonWriter& w) {
      return wire_write_subset_visible_edge_ids(w, subset->visible_edge_ids);
    }));
    // The subset written with the kept texts is byte for byte the subset written from records.
    EXPECT_EQ(text_of([&](json::JsonWriter& w) {
                return wire_write_subset_snapshot(w, *subset, texts.view());
              }),
              subset_written(*subset));
  }
  // The loop compares one writer result with another, so these literals pin the JSON itself.
  EXPECT_EQ(*subset_text_cache_lookup(empty).visible_nodes, "[]");
  EXPECT_EQ(*subset_text_cache_lookup(first).visible_edge_ids, "[0,9,12]");
}

TEST(SubsetTextCache, AnEmptyTextWritesTheListsFromTheRecords) {
  const SubsetSnapshot subset = subset_of({{"g1", 3}}, {2});
  const std::string expected = subset_written(subset);
  // Without this check the comparison below could pass on two texts that both lack the edge list.
  EXPECT_NE(expected.find(R"("visible_edge_ids":[2])"), std::string::npos) << expected;
  const SubsetListTexts no_texts{};
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, subset, no_texts); }),
      expected);
}

TEST(SubsetTextCache, TheSharedRecordFrameCarriesTheSubsetOfItsSnapshot) {
  // Successive records whose subsets change and return: each frame's record is the one written
  // from its snapshot without any kept text.
  const std::array<SubsetSnapshot, 4> subsets = {subset_of({{"g1", 1}}, {4}),
                                                 subset_of({{"g1", 1}, {"g1", 2}}, {4, 5}),
                                                 subset_of({{"g1", 1}}, {4}), subset_of({}, {})};
  for (const SubsetSnapshot& subset : subsets) {
    SharedWireMeta meta;
    meta.snapshot.subset = subset;
    meta.snapshot.subset_revision = "3";
    const auto frame = shared_update_record_frame(meta.snapshot, shared_wire_meta_facts(meta),
                                                  std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(frame.has_value());
    const FrameHeader header = frame_header(*frame);
    // The payload begins after kHeaderBytes, and its length comes from the decoded header rather
    // than from the frame's size.
    const std::string payload(reinterpret_cast<const char*>(frame->data()) + kHeaderBytes,
                              header.payload_length);
    EXPECT_EQ(payload, shared_wire_meta_json(meta).value());
  }
}

}  // namespace
}  // namespace subset_text_cache_tests
}  // namespace tarnel::visual
