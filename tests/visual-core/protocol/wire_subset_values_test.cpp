/*
 * Pins the JSON of subset filters, distributions and snapshots in two forms: the text a writer
 * produces in field order, and a value tree whose text has its object members sorted by key. The
 * tests build records, hand both forms to check_cases and spell out both expected texts, so a
 * renamed, dropped or moved member fails here. Functions that write one member instead of a whole
 * record go through in_object and tree_object, which supply an object already holding "a":1. A few
 * results are checked outside the tables, on the tree alone.
 */
#include "visual-core/protocol/wire_subset_values.h"
#include "tests/visual-core/protocol/wire_text_cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/subset/subset_evaluate.h"

namespace tarnel::visual {
namespace wire_subset_values_tests {
namespace {

namespace json = engine::json;
using namespace wire_text_cases;

// Runs six predicate kinds through the same filter shape of id, enabled flag and predicate. The
// "kind" member tells the kinds apart, and which other members follow depends on it.
TEST(WireSubsetValues, Filters) {
  // This predicate has no settings, so "kind" is the one member written for it.
  const SubsetFilter hide{"h", true, {SubsetPredicate::HideIsolated{}}};
  // An absent bound comes out as null, so "min" and "max" stand in both texts even when the range
  // is open at both ends.
  const SubsetFilter unbounded{
      "r",
      false,
      {SubsetPredicate::NumericRange{FieldRef::property("age"), std::nullopt, std::nullopt, false,
                                     false}}};
  // Each bound keeps its own type: the int64 is written as the string "-3", the float64 as the
  // bare number 2.5. A 64-bit integer can need more digits than a double holds exactly, which a
  // bare number would lose in many JSON readers.
  const SubsetFilter bounded{
      "r2",
      true,
      {SubsetPredicate::NumericRange{FieldRef::derived("c1", "out"), TypedValue::int64("-3"),
                                     TypedValue::float64(2.5), true, false}}};
  // The flags are false then true, the reverse of the bounded range above, so exchanging
  // include_null and include_missing would change the text of both cases.
  const SubsetFilter no_values{
      "c", true, {SubsetPredicate::Category{FieldRef::property("city"), {}, false, true}}};
  // "Person" stands before "City" in both expected texts: the tree sorts object keys, never the
  // items of an array.
  const SubsetFilter types{"t", true, {SubsetPredicate::Type{{"Person", "City"}}}};
  const SubsetFilter relations{"l", true, {SubsetPredicate::Relation{{}}}};
  // The members match those of a category except that there is no "values" list.
  const SubsetFilter missing{
      "m", true, {SubsetPredicate::Missing{FieldRef::property("x"), false, false}}};
  // The two forms are produced at different times. The tree is built while this table is being
  // filled, but the writer lambdas run later, inside check_cases, and hold references, so the
  // filters have to stay alive until the call returns.
  check_cases({
      {"hide isolated", [&](json::JsonWriter& w) { return wire_write_subset_filter(w, hide); },
       serialize_subset_filter_to_value(hide),
       R"({"id":"h","enabled":true,"predicate":{"kind":"hide-isolated"}})",
       R"({"enabled":true,"id":"h","predicate":{"kind":"hide-isolated"}})"},
      {"disabled unbounded range keeps its whole predicate, flags when false",
       [&](json::JsonWriter& w) { return wire_write_subset_filter(w, unbounded); },
       serialize_subset_filter_to_value(unbounded),
       R"({"id":"r","enabled":false,"predicate":{"kind":"numeric-range","field":{"kind":"property","name":"age"},"min":null,"max":null,"include_null":false,"include_missing":false}})",
       R"({"enabled":false,"id":"r","predicate":{"field":{"kind":"property","name":"age"},"include_missing":false,"include_null":false,"kind":"numeric-range","max":null,"min":null}})"},
      {"bounded range", [&](json::JsonWriter& w) { return wire_write_subset_filter(w, bounded); },
       serialize_subset_filter_to_value(bounded),
       R"({"id":"r2","enabled":true,"predicate":{"kind":"numeric-range","field":{"kind":"derived","calculation_id":"c1","column":"out"},"min":{"type":"int64","value":"-3"},"max":{"type":"float64","value":2.5},"include_null":true,"include_missing":false}})",
       R"({"enabled":true,"id":"r2","predicate":{"field":{"calculation_id":"c1","column":"out","kind":"derived"},"include_missing":false,"include_null":true,"kind":"numeric-range","max":{"type":"float64","value":2.5},"min":{"type":"int64","value":"-3"}}})"},
      {"category without values",
       [&](json::JsonWriter& w) { return wire_write_subset_filter(w, no_values); },
       serialize_subset_filter_to_value(no_values),
       R"({"id":"c","enabled":true,"predicate":{"kind":"category","field":{"kind":"property","name":"city"},"values":[],"include_null":false,"include_missing":true}})",
       R"({"enabled":true,"id":"c","predicate":{"field":{"kind":"property","name":"city"},"include_missing":true,"include_null":false,"kind":"category","values":[]}})"},
      {"types", [&](json::JsonWriter& w) { return wire_write_subset_filter(w, types); },
       serialize_subset_filter_to_value(types),
       R"({"id":"t","enabled":true,"predicate":{"kind":"type","node_types":["Person","City"]}})",
       R"({"enabled":true,"id":"t","predicate":{"kind":"type","node_types":["Person","City"]}})"},
      {"no relations", [&](json::JsonWriter& w) { return wire_write_subset_filter(w, relations); },
       serialize_subset_filter_to_value(relations),
       R"({"id":"l","enabled":true,"predicate":{"kind":"relation","names":[]}})",
       R"({"enabled":true,"id":"l","predicate":{"kind":"relation","names":[]}})"},
      {"missing", [&](json::JsonWriter& w) { return wire_write_subset_filter(w, missing); },
       serialize_subset_filter_to_value(missing),
       R"({"id":"m","enabled":true,"predicate":{"kind":"missing","field":{"kind":"property","name":"x"},"include_null":false,"include_missing":false}})",
       R"({"enabled":true,"id":"m","predicate":{"field":{"kind":"property","name":"x"},"include_missing":false,"include_null":false,"kind":"missing"}})"},
      {"no filters, the entry",
       in_object([](json::JsonWriter& w) { return wire_write_field_predicates(w, {}); }),
       tree_object([](json::Object& o) { serialize_predicates_field_to_value(o, {}); }),
       R"({"a":1,"predicates":[]})", R"({"a":1,"predicates":[]})"},
  });
  // A list keeps its order.
  const std::vector<SubsetFilter> list = {types, hide};
  // The ids run "t" then "h", which is not alphabetical, so a conversion that sorted filters by id
  // would fail. Inside each filter the keys are still sorted.
  EXPECT_EQ(
      json::to_json_text(serialize_subset_filter_list_to_value(list)),
      R"([{"enabled":true,"id":"t","predicate":{"kind":"type","node_types":["Person","City"]}},{"enabled":true,"id":"h","predicate":{"kind":"hide-isolated"}}])");
}

// Covers a distribution with no values at all, an empty list of distributions, and one with more
// distinct values than the category list takes.
TEST(WireSubsetValues, Distributions) {
  // The counts add up: 0 matching, 2 null, 1 missing and 0 unavailable make the 3 input nodes.
  // With no value to compare, min and max are absent and must be written as null.
  const SubsetDistribution only_nulls{"f",          "loaded",     3,  0, 2, 1, 0,
                                      std::nullopt, std::nullopt, {}, 0};
  // 70 nodes with the values 0 to 69, one each. The final 6 is the number of values left over once
  // the category list is full: 70 - 64.
  SubsetDistribution wide{
      "g", "s", 70, 70, 0, 0, 0, TypedValue::int64("0"), TypedValue::int64("69"), {}, 6};
  // Fills the list exactly to its limit. The record is put together by hand, so the loop and the 6
  // above must be changed together if the limit changes.
  for (std::size_t i = 0; i < kSubsetMaxCategories; ++i) {
    wide.categories.push_back({TypedValue::int64(std::to_string(i)), 1});
  }
  const std::vector<SubsetDistribution> nulls = {only_nulls};
  check_cases({
      {"nulls only",
       in_object([&](json::JsonWriter& w) { return wire_write_field_distributions(w, nulls); }),
       tree_object(
           [&](json::Object& o) { serialize_subset_distributions_field_to_value(o, nulls); }),
       R"({"a":1,"distributions":[{"id":"f","scope":"loaded","input_nodes":3,"matching_nodes":0,"null":2,"missing":1,"unavailable":0,"min":null,"max":null,"categories":[],"other_values":0}]})",
       R"({"a":1,"distributions":[{"categories":[],"id":"f","input_nodes":3,"matching_nodes":0,"max":null,"min":null,"missing":1,"null":2,"other_values":0,"scope":"loaded","unavailable":0}]})"},
      {"none", in_object([](json::JsonWriter& w) { return wire_write_field_distributions(w, {}); }),
       tree_object([](json::Object& o) { serialize_subset_distributions_field_to_value(o, {}); }),
       R"({"a":1,"distributions":[]})", R"({"a":1,"distributions":[]})"},
  });
  // The full text would be very long, so this case checks selected parts of the tree and not whole
  // literals.
  const std::vector<SubsetDistribution> wide_list = {wide};
  json::Object object;
  serialize_subset_distributions_field_to_value(object, wide_list);
  const json::Value& written = object.find("distributions")->as_array().at(0);
  // Holds the limit to the literal 64, so changing the constant alone makes this fail.
  EXPECT_EQ(written.as_object().find("categories")->as_array().size(), 64u);
  EXPECT_EQ(json::to_json_text(*written.as_object().find("other_values")), "6");
  // Categories count from 0, so the last of 64 is 63. It also shows that the list keeps its order
  // and that nothing is cut off at the end.
  EXPECT_EQ(json::to_json_text(written.as_object().find("categories")->as_array().back()),
            R"({"count":1,"value":{"type":"int64","value":"63"}})");
}

// Puts the parts together: a snapshot holds filters, visible nodes and edges, counts and
// distributions.
TEST(WireSubsetValues, Snapshot) {
  // A default snapshot has to write its whole skeleton, with empty lists as [] and each count as
  // 0.
  const SubsetSnapshot empty;
  SubsetSnapshot filled;
  filled.predicates = {
      {"c",
       true,
       {SubsetPredicate::Category{
           FieldRef::property("city"), {TypedValue::string("Oslo")}, false, false}}}};
  // The largest 32-bit unsigned value; a conversion through a signed 32-bit type would turn it
  // into -1.
  filled.visible_nodes = {{"g1", 4294967295u}};
  // Edge ids are bare numbers, and 0 is an ordinary id that must not be taken for absent.
  filled.visible_edge_ids = {0, 7};
  // Loaded nodes, loaded edges, visible nodes, visible edges. Counts are written as stored and not
  // worked out from the lists: two edge ids are listed above, yet visible_edges stays 1.
  filled.counts = {3, 2, 1, 1};
  // With one node and one value, the minimum, the maximum and the single category are all the same
  // string, each written with its own type.
  filled.distributions = {{"c",
                           "s",
                           1,
                           1,
                           0,
                           0,
                           0,
                           TypedValue::string("Oslo"),
                           TypedValue::string("Oslo"),
                           {{TypedValue::string("Oslo"), 1}},
                           0}};
  // The empty snapshot is written as a "subset" member of an open object, the filled one as a
  // record of its own, so both entry points are exercised.
  check_cases({
      {"empty", in_object([&](json::JsonWriter& w) { return wire_write_field_subset(w, empty); }),
       tree_object([&](json::Object& o) { serialize_subset_snapshot_field_to_value(o, empty); }),
       R"({"a":1,"subset":{"predicates":[],"visible_nodes":[],"visible_edge_ids":[],"counts":{"loaded_nodes":0,"loaded_edges":0,"visible_nodes":0,"visible_edges":0},"distributions":[]}})",
       R"({"a":1,"subset":{"counts":{"loaded_edges":0,"loaded_nodes":0,"visible_edges":0,"visible_nodes":0},"distributions":[],"predicates":[],"visible_edge_ids":[],"visible_nodes":[]}})"},
      {"filled, handles in place",
       [&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, filled); },
       serialize_subset_snapshot_to_value(filled),
       R"({"predicates":[{"id":"c","enabled":true,"predicate":{"kind":"category","field":{"kind":"property","name":"city"},"values":[{"type":"string","value":"Oslo"}],"include_null":false,"include_missing":false}}],"visible_nodes":[{"generation":"g1","node_id":4294967295}],"visible_edge_ids":[0,7],"counts":{"loaded_nodes":3,"loaded_edges":2,"visible_nodes":1,"visible_edges":1},"distributions":[{"id":"c","scope":"s","input_nodes":1,"matching_nodes":1,"null":0,"missing":0,"unavailable":0,"min":{"type":"string","value":"Oslo"},"max":{"type":"string","value":"Oslo"},"categories":[{"value":{"type":"string","value":"Oslo"},"count":1}],"other_values":0}]})",
       R"({"counts":{"loaded_edges":2,"loaded_nodes":3,"visible_edges":1,"visible_nodes":1},"distributions":[{"categories":[{"count":1,"value":{"type":"string","value":"Oslo"}}],"id":"c","input_nodes":1,"matching_nodes":1,"max":{"type":"string","value":"Oslo"},"min":{"type":"string","value":"Oslo"},"missing":0,"null":0,"other_values":0,"scope":"s","unavailable":0}],"predicates":[{"enabled":true,"id":"c","predicate":{"field":{"kind":"property","name":"city"},"include_missing":false,"include_null":false,"kind":"category","values":[{"type":"string","value":"Oslo"}]}}],"visible_edge_ids":[0,7],"visible_nodes":[{"generation":"g1","node_id":4294967295}]})"},
  });
}

}  // namespace
}  // namespace wire_subset_values_tests
}  // namespace tarnel::visual
