// The bodies of the successful POST replies: the kind's record as a sorted tree, then the
// envelope's stamp and request id; the shared kinds with their point and link arrays.
#include "visual-cli/api/api_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"

namespace tarnel::server {
namespace api_reply_tests {
namespace {

// JSON has no way to write NaN, so the tests below expect null wherever this value stands in an
// array.
const float kNanF = std::numeric_limits<float>::quiet_NaN();
// Revision 9 differs from the revision 1 that a record below carries itself, so the expected text
// shows which of the two stamps was written.
const visual::RevisionStamp kStamp{"g", "9"};

// Collects the keys in the order the object iterates them. Comparing the result with a vector
// therefore checks the order of the keys as well as which ones are present.
std::vector<std::string> keys_of(const json::Value& body) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.as_object()) keys.push_back(key);
  return keys;
}

TEST(ApiReply, PreviewWithStampAndRequestIdSortsTheEnvelopeIn) {
  // Only the node type is set; the other values in the expected text, such as max_nodes 5000 and
  // protocol_version 10, are the record's defaults.
  visual::ExpansionPreview preview;
  preview.node_type = "P";
  const json::Value body = api_reply_with_envelope(api_reply_body(preview), kStamp, "r1");
  // The envelope keys take their sorted places among the record's keys and are not appended:
  // request_id falls between relationships and scope, and stamp between slot and title.
  EXPECT_EQ(keys_of(body), (std::vector<std::string>{"max_nodes", "node_type", "protocol_version",
                                                     "relationships", "request_id", "scope", "slot",
                                                     "stamp", "title", "total_edges"}));
  EXPECT_EQ(json::to_json_text(body),
            R"({"max_nodes":5000,"node_type":"P","protocol_version":10,"relationships":[],)"
            R"("request_id":"r1","scope":"type","slot":0,"stamp":{"generation":"g",)"
            R"("revision":"9"},"title":"","total_edges":0})");
}

// An envelope stamp overwrites the record's stamp, whether that was null or set. Without an
// envelope stamp the record's own value stays: null for the query table, revision 1 for the
// stamped search.
TEST(ApiReply, EnvelopeStampReplacesTheRecordsStamp) {
  struct Case {
    std::string name;
    json::Value record;
    std::optional<visual::RevisionStamp> stamp;
    std::string expected_stamp;
  };
  visual::SearchResponse stamped;
  stamped.stamp = visual::RevisionStamp{"g", "1"};
  const std::vector<Case> cases = {
      {"query table with a null stamp", api_reply_body(visual::QueryTable{}), kStamp,
       R"({"generation":"g","revision":"9"})"},
      {"query table without an envelope stamp", api_reply_body(visual::QueryTable{}), std::nullopt,
       "null"},
      {"search stamped before", api_reply_body(stamped), kStamp,
       R"({"generation":"g","revision":"9"})"},
      {"search keeps its stamp", api_reply_body(stamped), std::nullopt,
       R"({"generation":"g","revision":"1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No request id is given in any row, so its key must be absent altogether, unlike the stamp,
    // which may be present as null.
    const json::Value body = api_reply_with_envelope(c.record, c.stamp, std::nullopt);
    // The lookup gives a null pointer for an absent key, so this has to stop the test before the
    // next line dereferences the result.
    ASSERT_NE(body.as_object().find("stamp"), nullptr);
    EXPECT_EQ(json::to_json_text(*body.as_object().find("stamp")), c.expected_stamp);
    EXPECT_EQ(body.as_object().find("request_id"), nullptr);
  }
}

TEST(ApiReply, ReadOnlyKindWithoutEnvelopeHoldsExactlyTheRecordsKeys) {
  visual::NodeDetail detail;
  // A null cell is written as an object with the state null, not as a bare JSON null, and the
  // properties are written as pairs in arrays, not as an object keyed by name.
  detail.properties = {{"a", visual::RecordCell::null()}};
  const json::Value body =
      api_reply_with_envelope(api_reply_body(detail), std::nullopt, std::nullopt);
  EXPECT_EQ(json::to_json_text(body),
            R"({"node_id":0,"node_type":"","properties":[["a",{"state":"null"}]],)"
            R"("property_bound":{"returned":0,"total":0,"truncated":false},"protocol_version":10,)"
            R"("slot":0,"title":"","title_truncated":false})");
  visual::PropertyStatsResponse stats;
  // This record has no stamp of its own, and with an empty envelope neither stamp nor request_id
  // may show up among the keys.
  EXPECT_EQ(keys_of(api_reply_with_envelope(api_reply_body(stats), std::nullopt, std::nullopt)),
            (std::vector<std::string>{
                "caption_candidate", "categorical_candidates", "exact_scan_ceiling", "node_count",
                "node_type", "numeric_candidates", "properties", "protocol_version", "sampled"}));
}

TEST(ApiReply, GraphSliceCarriesItsCompactionAndArrays) {
  visual::GraphSliceMeta slice;
  slice.slot_count = 2;
  // The floats are widened to double before they are written: 1.0f stays 1.0, but 0.1f becomes
  // 0.10000000149011612. The two NaN values become null and keep their places, so later positions
  // do not shift.
  const std::vector<float> points = {1.0f, 0.1f, kNanF, kNanF};
  const std::vector<float> links = {0.0f, 1.0f};
  const json::Value plain = api_graph_slice_body(slice, std::nullopt, points, links);
  EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"compaction", "links", "meta", "points"}));
  // The compaction key is present even when there is none, and then holds null.
  EXPECT_TRUE(plain.as_object().find("compaction")->is_null());
  EXPECT_EQ(json::to_json_text(*plain.as_object().find("points")),
            "[1.0,0.10000000149011612,null,null]");
  EXPECT_EQ(json::to_json_text(*plain.as_object().find("links")), "[0.0,1.0]");
  EXPECT_EQ(json::to_json_text(*plain.as_object().find("meta")),
            R"({"bound":{"returned":0,"total":0,"truncated":false},"edges":[],"first_slot":0,)"
            R"("kind":"sync","link_bound":{"returned":0,"total":0,"truncated":false},"nodes":[],)"
            R"("protocol_version":10,"slot_count":2,"tombstone_count":0,"tombstones":[]})");

  // The table has one entry for each old slot: slot 0 stays 0, slot 2 moves to 1, and slots 1 and
  // 3 have no new place. Four old slots thus give two kept and two reclaimed.
  const visual::Compaction compaction{10, {0, std::nullopt, 1, std::nullopt}, 2, 2};
  const json::Value compacted = api_graph_slice_body(slice, compaction, points, links);
  EXPECT_EQ(json::to_json_text(*compacted.as_object().find("compaction")),
            R"({"old_to_new":[0,null,1,null],"protocol_version":10,"reclaimed":2,)"
            R"("slot_count":2})");
}

TEST(ApiReply, LayoutAndSnapshotBodies) {
  visual::LayoutMeta meta;
  meta.kernel_chosen = visual::LayoutKernel::Radial;
  // 2.5 is exact in binary, so widening it to double leaves its text short, unlike 0.1.
  const std::vector<float> points = {kNanF, 2.5f};
  const json::Value layout = api_layout_body(meta, points);
  EXPECT_EQ(keys_of(layout), (std::vector<std::string>{"meta", "points"}));
  EXPECT_EQ(json::to_json_text(*layout.as_object().find("points")), "[null,2.5]");

  // The empty link list must still give an empty array under its key, not a missing key or null.
  const json::Value snapshot = api_shared_snapshot_body(visual::SharedSnapshotMeta{}, points, {});
  EXPECT_EQ(keys_of(snapshot), (std::vector<std::string>{"links", "meta", "points"}));
  EXPECT_EQ(json::to_json_text(*snapshot.as_object().find("links")), "[]");
  EXPECT_TRUE(snapshot.as_object().find("meta")->is_object());
}

TEST(ApiReply, FieldWritersSetOneKeyEach) {
  // All these writers share one object, and the text comes out in key order, not call order: hits
  // stands before relationships although it was written after it.
  json::Object object;
  // An infinite number is written as null, as NaN is, and the second row, which has no cells,
  // stays as an empty array.
  const std::vector<std::vector<json::Value>> data = {
      {json::Value(json::Number::from_f64(std::numeric_limits<double>::infinity()))}, {}};
  serialize_query_data_field_to_value(object, data);
  serialize_query_relationships_to_value(object,
                                         std::vector{visual::QueryRelationship{1, 2, 3, "R"}});
  // The hit has neither handle nor slot, and both keys are written as null and not dropped.
  serialize_search_hits_to_value(
      object, std::vector{visual::SearchHit{std::nullopt, 4, "P", "l", false, std::nullopt}});
  serialize_property_stats_to_value(object, std::vector<visual::PropertyStat>{});
  // Called after the property stats writer with its empty list; the expected text has a single
  // properties key, holding the pair written here.
  serialize_properties_field_to_value(
      object, std::vector{std::pair{std::string("a"), visual::RecordCell::missing()}});
  EXPECT_EQ(json::to_json_text(json::Value(object)),
            R"({"data":[[null],[]],"hits":[{"handle":null,"label":"l","label_truncated":false,)"
            R"("node_id":4,"node_type":"P","slot":null}],"properties":[["a",{"state":"missing"}]],)"
            R"("relationships":[{"edge_id":1,"name":"R","source_id":2,"target_id":3}]})");
  // A fresh object is needed because this writer also sets the relationships key, which the first
  // object already holds for the query relationships.
  json::Object preview;
  serialize_expansion_relationships_to_value(
      preview, std::vector{visual::PreviewEntry{"R", "Q", 2, visual::PreviewDirection::In}});
  EXPECT_EQ(json::to_json_text(json::Value(preview)),
            R"({"relationships":[{"count":2,"direction":"in","name":"R","other_type":"Q"}]})");
}

}  // namespace
}  // namespace api_reply_tests
}  // namespace tarnel::server
