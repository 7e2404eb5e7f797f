/*
 * Checks calculations, appearance mappings, channel states and colours in two forms: field-order
 * text from the streaming writers and sorted text from the value trees. Numbers that are not
 * finite become null in both. Finite float values can differ in print, since the writers give 0.38
 * where the tree gives the widened double 0.3799999952316284, and the case tables here are all run
 * with Compare::narrowed. Some expected texts take the semantics wording from the calculation code
 * itself.
 */
#include "visual-core/protocol/wire_calculation_values.h"
#include "tests/visual-core/protocol/wire_text_cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-core/appearance/appearance_mapping.h"
#include "visual-core/calculations/calculations.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"

namespace tarnel::visual {
namespace wire_calculation_values_tests {
namespace {

namespace json = engine::json;
using namespace wire_text_cases;

// Two widths are needed because colours and radii are floats while a calculation's elapsed time is
// a double.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A calculation as the calculation code fills it, with the kind's own columns.
CalculationMeta calculation_of(CalculationKind kind, std::string id, double elapsed_ms) {
  // The values are matched to members by position, so reordering the struct changes what they
  // mean: here 3 is the node count and 1 the edge count. The id is copied, not moved, because the
  // loop below still needs it.
  CalculationMeta meta{id,
                       kind,
                       {"g", "5"},
                       "2",
                       "visible",
                       3,
                       1,
                       {},
                       "ready",
                       elapsed_ms,
                       std::string(calculation_kind_semantics(kind))};
  // Takes the columns from the kind's own table, so degree gets in, out and total, and weak
  // components gets component_id and component_size. Each field refers back to the calculation by
  // its id.
  for (const CalculationColumnSpec& column : calculation_kind_columns(kind)) {
    meta.fields.push_back(
        {FieldRef::derived(id, std::string(column.key)), std::string(column.label), "int64"});
  }
  return meta;
}

// Covers an empty list, one calculation by itself, and a list of two in which the second has a NaN
// time.
TEST(WireCalculationValues, Calculations) {
  const CalculationMeta degree = calculation_of(CalculationKind::Degree, "calc-g-5", 1.5);
  const CalculationMeta components =
      calculation_of(CalculationKind::WeakComponents, "calc-g-6", kNaN);
  // The semantics text is looked up, so rewording it needs no edit here. It is pasted into the
  // expected JSON as it stands, which works only while it holds nothing that JSON would escape.
  const std::string degree_semantics(calculation_kind_semantics(CalculationKind::Degree));
  const std::string components_semantics(
      calculation_kind_semantics(CalculationKind::WeakComponents));
  const std::vector<CalculationMeta> both = {degree, components};
  check_cases(
      {
          {"none",
           in_object([](json::JsonWriter& w) { return wire_write_field_calculations(w, {}); }),
           tree_object([](json::Object& o) { serialize_calculations_field_to_value(o, {}); }),
           R"({"a":1,"calculations":[]})", R"({"a":1,"calculations":[]})"},
          {"degree", [&](json::JsonWriter& w) { return wire_write_calculation_meta(w, degree); },
           serialize_calculation_meta_to_value(degree),
           R"({"id":"calc-g-5","kind":"degree","input_stamp":{"generation":"g","revision":"5"},"input_subset_revision":"2","scope":"visible","node_count":3,"edge_count":1,"fields":[{"field":{"kind":"derived","calculation_id":"calc-g-5","column":"in"},"label":"In degree","value_type":"int64"},{"field":{"kind":"derived","calculation_id":"calc-g-5","column":"out"},"label":"Out degree","value_type":"int64"},{"field":{"kind":"derived","calculation_id":"calc-g-5","column":"total"},"label":"Total degree","value_type":"int64"}],"status":"ready","elapsed_ms":1.5,"semantics":")" +
               degree_semantics + R"("})",
           R"({"edge_count":1,"elapsed_ms":1.5,"fields":[{"field":{"calculation_id":"calc-g-5","column":"in","kind":"derived"},"label":"In degree","value_type":"int64"},{"field":{"calculation_id":"calc-g-5","column":"out","kind":"derived"},"label":"Out degree","value_type":"int64"},{"field":{"calculation_id":"calc-g-5","column":"total","kind":"derived"},"label":"Total degree","value_type":"int64"}],"id":"calc-g-5","input_stamp":{"generation":"g","revision":"5"},"input_subset_revision":"2","kind":"degree","node_count":3,"scope":"visible","semantics":")" +
               degree_semantics + R"(","status":"ready"})"},
          {"weak components, time not finite, in the list",
           in_object([&](json::JsonWriter& w) { return wire_write_field_calculations(w, both); }),
           tree_object([&](json::Object& o) { serialize_calculations_field_to_value(o, both); }),
           json::write_compact([&](json::JsonWriter& w) {
             // The field-order text of this row is produced by the writer itself, so the
             // spelled-out expectation is the sorted text that follows. in_object returns a
             // function, which is called at once with the outer writer.
             return in_object(
                 [&](json::JsonWriter& v) { return wire_write_field_calculations(v, both); })(w);
           }),
           R"({"a":1,"calculations":[)" +
               json::to_json_text(serialize_calculation_meta_to_value(degree)) +
               R"(,{"edge_count":1,"elapsed_ms":null,"fields":[{"field":{"calculation_id":"calc-g-6","column":"component_id","kind":"derived"},"label":"Weak component","value_type":"int64"},{"field":{"calculation_id":"calc-g-6","column":"component_size","kind":"derived"},"label":"Component size","value_type":"int64"}],"id":"calc-g-6","input_stamp":{"generation":"g","revision":"5"},"input_subset_revision":"2","kind":"weak-components","node_count":3,"scope":"visible","semantics":")" +
               components_semantics + R"(","status":"ready"}]})"},
      },
      Compare::narrowed);
  // The list's field-order text ends with the weak-components calculation's null time.
  const std::string text = json::write_compact(
      [&](json::JsonWriter& w) { return wire_write_calculation_list(w, both); });
  // Only the second calculation can match this piece, because the first one has a time of 1.5. It
  // pins the null in the field-order form.
  EXPECT_NE(text.find(R"("status":"ready","elapsed_ms":null,"semantics")"), std::string::npos);
}

// The three nodes cover the ways a colour or radius can be absent or not finite, and the empty
// mapping shows what is written when nothing is set.
TEST(WireCalculationValues, Mapping) {
  // The expected texts spell this colour out as 0.38, 0.65, 0.98, 0.95, so a change to the first
  // palette entry must be carried into them.
  const Rgba first = appearance_palette_color(0);
  AppearanceMapping mapping;
  // A missing colour is null as a whole, while a NaN channel nulls only its own element, as in
  // [null,0.5,0.25,1.0]. A radius is null both when it is NaN and when it is not set, so the two
  // cannot be told apart in the text.
  mapping.nodes = {
      {{"g", 1}, first, 6.5f, ChannelValueState::Value, ChannelValueState::Null},
      {{"g", 2}, std::nullopt, kNaNf, std::nullopt, ChannelValueState::NonNumeric},
      {{"g", 3},
       Rgba{kNaNf, 0.5f, 0.25f, 1.0f},
       std::nullopt,
       ChannelValueState::Missing,
       std::nullopt},
  };
  // The count of 2 is given by hand and is not tallied from the nodes above. The same goes for the
  // number of other categories.
  mapping.categories = {{TypedValue::string("Oslo"), first, 2}};
  mapping.other_categories = 1;
  // A default mapping still writes each of its members: empty lists, a zero count, and null for
  // both size bounds.
  const AppearanceMapping empty;
  check_cases(
      {
          {"empty, the entry", in_object([&](json::JsonWriter& w) {
             return wire_write_field_appearance_mapping(w, empty);
           }),
           tree_object(
               [&](json::Object& o) { serialize_appearance_mapping_field_to_value(o, empty); }),
           R"({"a":1,"appearance_mapping":{"scope":"loaded","nodes":[],"categories":[],"other_categories":0,"size_min":null,"size_max":null}})",
           R"({"a":1,"appearance_mapping":{"categories":[],"nodes":[],"other_categories":0,"scope":"loaded","size_max":null,"size_min":null}})"},
          {"nodes and categories",
           [&](json::JsonWriter& w) { return wire_write_appearance_mapping(w, mapping); },
           serialize_appearance_mapping_to_value(mapping),
           R"({"scope":"loaded","nodes":[{"handle":{"generation":"g","node_id":1},"color":[0.38,0.65,0.98,0.95],"radius":6.5,"color_state":"value","size_state":"null"},{"handle":{"generation":"g","node_id":2},"color":null,"radius":null,"color_state":null,"size_state":"non-numeric"},{"handle":{"generation":"g","node_id":3},"color":[null,0.5,0.25,1.0],"radius":null,"color_state":"missing","size_state":null}],"categories":[{"value":{"type":"string","value":"Oslo"},"color":[0.38,0.65,0.98,0.95],"count":2}],"other_categories":1,"size_min":null,"size_max":null})",
           R"({"categories":[{"color":[0.3799999952316284,0.6499999761581421,0.9800000190734863,0.949999988079071],"count":2,"value":{"type":"string","value":"Oslo"}}],"nodes":[{"color":[0.3799999952316284,0.6499999761581421,0.9800000190734863,0.949999988079071],"color_state":"value","handle":{"generation":"g","node_id":1},"radius":6.5,"size_state":"null"},{"color":null,"color_state":null,"handle":{"generation":"g","node_id":2},"radius":null,"size_state":"non-numeric"},{"color":[null,0.5,0.25,1.0],"color_state":"missing","handle":{"generation":"g","node_id":3},"radius":null,"size_state":null}],"other_categories":1,"scope":"loaded","size_max":null,"size_min":null})"},
      },
      Compare::narrowed);
}

// Walks through the channel states and the unset state, then checks how the tree form prints
// colours.
TEST(WireCalculationValues, StatesAndColours) {
  // The state Null is written as the quoted word "null", whereas an unset state is the bare JSON
  // null. Readers depend on the quotes to tell them apart.
  const std::vector<std::pair<std::optional<ChannelValueState>, std::string>> states = {
      {ChannelValueState::Value, R"("value")"},
      {ChannelValueState::Null, R"("null")"},
      {ChannelValueState::Missing, R"("missing")"},
      {ChannelValueState::Unavailable, R"("unavailable")"},
      {ChannelValueState::Truncated, R"("truncated")"},
      {ChannelValueState::NonNumeric, R"("non-numeric")"},
      {std::nullopt, "null"}};
  std::vector<Case> cases;
  // Each text serves as the case name and, quotes included, as the JSON fragment placed after the
  // key. The two expected texts are alike because "a" sorts before "color_state".
  for (const auto& [state, text] : states) {
    cases.push_back({text, in_object([state](json::JsonWriter& w) {
                       // The state is captured by value, so the stored function keeps its own copy
                       // after this pass of the loop ends.
                       return wire_write_field_value_state(w, "color_state", state);
                     }),
                     tree_object([state](json::Object& o) {
                       serialize_appearance_state_field_to_value(o, "color_state", state);
                     }),
                     R"({"a":1,"color_state":)" + text + "}",
                     R"({"a":1,"color_state":)" + text + "}"});
  }
  check_cases(cases, Compare::narrowed);
  // The tree holds doubles, so a float is widened before printing and 0.38 shows as
  // 0.3799999952316284.
  EXPECT_EQ(json::to_json_text(serialize_rgba_to_value(appearance_palette_color(0))),
            "[0.3799999952316284,0.6499999761581421,0.9800000190734863,0.949999988079071]");
  // 0, 1 and 0.5 are exact in both widths and print short, with whole numbers keeping their ".0".
  // The NaN channel becomes null without disturbing the other three.
  EXPECT_EQ(json::to_json_text(serialize_rgba_to_value(Rgba{0.0f, 1.0f, kNaNf, 0.5f})),
            "[0.0,1.0,null,0.5]");
}

}  // namespace
}  // namespace wire_calculation_values_tests
}  // namespace tarnel::visual
