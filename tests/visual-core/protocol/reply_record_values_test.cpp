// The read-only answers' two forms: the field-order text the private replies carry and the sorted
// tree the JSON API and the agent tools carry, with the same members and values.
#include "visual-core/protocol/reply_record_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "tests/visual-core/protocol/wire_text_cases.h"
#include "visual-core/protocol/wire_reply_records.h"

namespace tarnel::visual {
namespace reply_record_values_tests {
namespace {

namespace json = engine::json;
using wire_text_cases::check_cases;
using wire_text_cases::in_object;
using wire_text_cases::tree_object;

// JSON has no literal for NaN, so every place below that puts this value in a record expects null
// in both texts.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const NodeHandle kHandle{"g", 7};

// Goes through Number::from_f64 so that a NaN can be placed inside a tree value. In the statistics
// case it is written as null, both as a list element and as an object member.
json::Value number_value(double v) { return json::Value(json::Number::from_f64(v)); }

// With instance set, the expected scope is "node" and the text carries a title. max_nodes is not
// set here, yet 5000 appears in the expected texts, so a change to that figure means editing them
// too.
ExpansionPreview node_preview() {
  ExpansionPreview preview;
  preview.instance = true;
  preview.slot = 2;
  preview.node_type = "P";
  preview.title = "Alma";
  preview.entries = {PreviewEntry{"KNOWS", "Q", 3, PreviewDirection::In}};
  preview.total_edges = 3;
  return preview;
}

// Pairs one full cell with one truncated cell, and a bound that reports 2 of 3 properties
// returned. The bound is filled in by hand, so its total of 3 is not derived from the two entries.
NodeDetail detail() {
  NodeDetail d;
  d.slot = 1;
  d.node_id = 7;
  d.node_type = "P";
  d.title = "t";
  // Each property is written as a two-element array of name and cell, so the list keeps its own
  // order even in the sorted form. The truncated cell reads preview, reason, state in both texts,
  // while the record around it follows field order in one and sorted order in the other.
  d.properties = {{"a", RecordCell::value(TypedValue::float64(kNan))},
                  {"b", RecordCell::truncated("x", "r")}};
  d.property_bound = BoundInfo{2, 3, true};
  d.title_truncated = true;
  return d;
}

// The mode is left at its default, which the expected text shows as "contains". The handle and the
// hit both carry node id 7, and both copies are written.
SearchResponse search() {
  SearchResponse s;
  s.stamp = RevisionStamp{"g", "4"};
  s.query = "a";
  s.property = "title";
  s.node_type = "P";
  s.hits = {SearchHit{kHandle, 7, "P", "Alma", false, 0}};
  s.bound = BoundInfo{1, 1, false};
  s.elapsed_ms = 2;
  return s;
}

// The node count of 250000 lies above the 200000 written as exact_scan_ceiling, and sampled is set
// by hand to go with it. The ceiling comes from the serializers, not from this record.
PropertyStatsResponse stats() {
  PropertyStatsResponse r;
  r.node_type = "P";
  r.node_count = 250000;
  r.sampled = true;
  // The members go in as z, then b, but both expected texts have b before z. A nested sample
  // object is therefore sorted even in the field-order form.
  json::Object sample;
  sample.insert("z", number_value(kNan));
  sample.insert("b", json::Value("t"));
  r.properties = {PropertyStat{"name",
                               "String",
                               9,
                               9,
                               {json::Value("x"), number_value(kNan)},
                               json::Value(std::move(sample)),
                               true,
                               PropertyRole::Categorical}};
  // Only the categorical list is filled. The numeric list stays empty and must still be written,
  // as [] rather than being left out.
  r.categorical_candidates = {"name"};
  r.caption_candidate = "name";
  return r;
}

// Each row holds a name, the streaming writer, the tree built from the same record, the
// field-order text and the sorted text. A member added to a reply has to be entered in both texts,
// at its declared place in the first and its alphabetical place in the second.
TEST(ReplyRecordValues, FieldOrderAndTreeAgree) {
  const ExpansionPreview preview = node_preview();
  const NodeDetail node = detail();
  const SearchResponse found = search();
  const PropertyStatsResponse described = stats();
  // The writers capture the four records by reference, so those locals have to stay alive until
  // this call returns.
  check_cases({
      {"expansion preview of a node",
       [&](json::JsonWriter& w) { return wire_write_expansion_preview(w, preview); },
       serialize_expansion_preview_to_value(preview),
       R"({"protocol_version":10,"slot":2,"scope":"node","node_type":"P","title":"Alma",)"
       R"("relationships":[{"name":"KNOWS","direction":"in","other_type":"Q","count":3}],)"
       R"("total_edges":3,"max_nodes":5000})",
       R"({"max_nodes":5000,"node_type":"P","protocol_version":10,)"
       R"("relationships":[{"count":3,"direction":"in","name":"KNOWS","other_type":"Q"}],)"
       R"("scope":"node","slot":2,"title":"Alma","total_edges":3})"},
      {"node detail", [&](json::JsonWriter& w) { return wire_write_node_detail(w, node); },
       serialize_node_detail_to_value(node),
       R"({"protocol_version":10,"slot":1,"node_id":7,"node_type":"P","title":"t",)"
       R"("properties":[["a",{"state":"value","value":{"type":"float64","value":null}}],)"
       R"(["b",{"preview":"x","reason":"r","state":"truncated"}]],)"
       R"("property_bound":{"returned":2,"total":3,"truncated":true},"title_truncated":true})",
       R"({"node_id":7,"node_type":"P",)"
       R"("properties":[["a",{"state":"value","value":{"type":"float64","value":null}}],)"
       R"(["b",{"preview":"x","reason":"r","state":"truncated"}]],)"
       R"("property_bound":{"returned":2,"total":3,"truncated":true},"protocol_version":10,)"
       R"("slot":1,"title":"t","title_truncated":true})"},
      {"search", [&](json::JsonWriter& w) { return wire_write_search_response(w, found); },
       serialize_search_response_to_value(found),
       R"({"stamp":{"generation":"g","revision":"4"},"protocol_version":10,"query":"a",)"
       R"("property":"title","node_type":"P","mode":"contains","hits":[{"handle":)"
       R"({"generation":"g","node_id":7},"node_id":7,"node_type":"P","label":"Alma",)"
       R"("label_truncated":false,"slot":0}],"bound":{"returned":1,"total":1,"truncated":false},)"
       R"("elapsed_ms":2})",
       R"({"bound":{"returned":1,"total":1,"truncated":false},"elapsed_ms":2,"hits":[{"handle":)"
       R"({"generation":"g","node_id":7},"label":"Alma","label_truncated":false,"node_id":7,)"
       R"("node_type":"P","slot":0}],"mode":"contains","node_type":"P","property":"title",)"
       R"("protocol_version":10,"query":"a","stamp":{"generation":"g","revision":"4"}})"},
      {"property statistics",
       [&](json::JsonWriter& w) { return wire_write_property_stats_response(w, described); },
       serialize_property_stats_response_to_value(described),
       R"({"protocol_version":10,"node_type":"P","node_count":250000,"sampled":true,)"
       R"("exact_scan_ceiling":200000,"properties":[{"name":"name","value_type":"String",)"
       R"("non_null":9,"unique":9,"values":["x",null],"sample":{"b":"t","z":null},)"
       R"("approx":true,"role":"categorical"}],"numeric_candidates":[],)"
       R"("categorical_candidates":["name"],"caption_candidate":"name"})",
       R"({"caption_candidate":"name","categorical_candidates":["name"],)"
       R"("exact_scan_ceiling":200000,"node_count":250000,"node_type":"P",)"
       R"("numeric_candidates":[],"properties":[{"approx":true,"name":"name","non_null":9,)"
       R"("role":"categorical","sample":{"b":"t","z":null},"unique":9,"value_type":"String",)"
       R"("values":["x",null]}],"protocol_version":10,"sampled":true})"},
      {"search mode member", in_object([](json::JsonWriter& w) {
         // The field writer adds one member to an object that is already open. The member "a"
         // ahead of it shows that the separating comma is written as well.
         return wire_write_field_search_mode(w, SearchMode::StartsWith);
       }),
       tree_object([](json::Object& o) {
         // The tree version inserts into an existing object instead of returning a value of its
         // own. Since "a" sorts before "mode", the two expected texts are the same.
         serialize_search_mode_field_to_value(o, SearchMode::StartsWith);
       }),
       R"({"a":1,"mode":"starts-with"})", R"({"a":1,"mode":"starts-with"})"},
      {"contains", in_object([](json::JsonWriter& w) {
         return wire_write_field_search_mode(w, SearchMode::Contains);
       }),
       tree_object(
           [](json::Object& o) { serialize_search_mode_field_to_value(o, SearchMode::Contains); }),
       R"({"a":1,"mode":"contains"})", R"({"a":1,"mode":"contains"})"},
  });
}

// Measuring a record must give exactly the length of its written text, and the byte limit is
// inclusive. A text of 300 bytes passes with a limit of 300 and is refused with a limit of 299.
TEST(ReplyRecordValues, CountingTwinsAgreeWithTheWriter) {
  const ExpansionPreview preview = node_preview();
  const NodeDetail node = detail();
  const SearchResponse found = search();
  const PropertyStatsResponse described = stats();
  // One stored function serves both the text writer and the measurement, so the two results come
  // from the same sequence of writes.
  struct Case {
    std::string name;
    std::function<json::WriteStatus(json::JsonWriter&)> write;
  };
  const std::vector<Case> cases = {
      {"preview", [&](json::JsonWriter& w) { return wire_write_expansion_preview(w, preview); }},
      {"node detail", [&](json::JsonWriter& w) { return wire_write_node_detail(w, node); }},
      {"search", [&](json::JsonWriter& w) { return wire_write_search_response(w, found); }},
      {"statistics",
       [&](json::JsonWriter& w) { return wire_write_property_stats_response(w, described); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = json::write_compact(c.write);
    EXPECT_EQ(json::measure_json(text.size(), c.write).value(), text.size());
    // One byte less than the text needs is the tightest limit that must fail. The message quotes
    // the limit that was given, not the size of the text.
    const auto refused = json::measure_json(text.size() - 1, c.write);
    // This has to stop the test on failure, because the next check reads error(), which is there
    // only when the result holds no value.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "serialized value exceeds its " + std::to_string(text.size() - 1) + " byte limit");
  }
}

}  // namespace
}  // namespace reply_record_values_tests
}  // namespace tarnel::visual
