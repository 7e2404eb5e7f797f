/*
 * Checks the readers that turn JSON trees into a bookmark's calculations, channels and derived
 * fields. The first three tests are tables: a row holds a JSON text and either the value it must
 * decode to or the exact message it must fail with, and the table goes to a shared helper together
 * with the reader it tests. Many calculation rows are edits of one valid calculation, held once as
 * JSON text and once as a C++ value, so those two have to be changed together. The last test calls
 * the readers of smaller parts directly.
 */
#include "visual-cli/views/bookmark_calculations_codec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"

namespace tarnel::server {
namespace bookmark_calculations_codec_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkChannels;
using visual::BookmarkDerivedField;
using visual::BookmarkMember;
using visual::CalculationField;
using visual::CalculationKind;
using visual::CalculationMeta;
using visual::FieldRef;
using visual::NodeHandle;
using visual::RevisionStamp;
using visual::TypedValue;

using reader_cases::ReaderCase;
using stored_document_cases::expect_tree_cases;
using stored_document_cases::tree;

// Holds all eleven keys and must describe the same calculation as `calculation()` below; the row
// "one" compares the two.
const std::string kCalculation =
    R"({"id":"c1","kind":"degree","input_stamp":{"generation":"g","revision":"7"},)"
    R"("input_subset_revision":"3","scope":"visible","node_count":4,"edge_count":5,)"
    R"("fields":[{"field":{"kind":"derived","calculation_id":"c1","column":"degree"},)"
    R"("label":"Degree","value_type":"int64"}],"status":"ready","elapsed_ms":1.5,)"
    R"("semantics":"edges per node"})";

// The values stand in the order that the array form of the JSON uses as well. The counts 4 and 5
// differ, so a reader that swapped them would be noticed.
CalculationMeta calculation() {
  return CalculationMeta{"c1",
                         CalculationKind::Degree,
                         RevisionStamp{"g", "7"},
                         "3",
                         "visible",
                         4,
                         5,
                         {CalculationField{FieldRef::derived("c1", "degree"), "Degree", "int64"}},
                         "ready",
                         1.5,
                         "edges per node"};
}

// The calculation with `key` set to the JSON text `value` (none: left out), as a one-element list.
std::string calculations_with(std::initializer_list<std::pair<std::string, std::string>> changes,
                              std::initializer_list<std::string_view> removed = {}) {
  // Changes come before removals, so a key named in both ends up absent.
  json::Value value = tree(kCalculation);
  // `insert` replaces a key that is there and adds one that is not. The text is parsed as JSON, so
  // a string needs quotes of its own: `5` makes `id` a number, `"x"` makes `note` a string.
  for (const auto& [key, text] : changes) value.as_object().insert(key, tree(text));
  for (std::string_view key : removed) value.as_object().erase(key);
  return "[" + json::to_json_text(value) + "]";
}

// A calculation refuses unknown keys, while its stamp skips them. Values past either end of a u32
// are an "invalid value" (-1 and 4294967296, where 4294967295 still fits), but 2.5 is an "invalid
// type". An integer is accepted for `elapsed_ms` and becomes 12.0.
TEST(BookmarkCalculationsCodec, ReadsCalculations) {
  using List = std::vector<CalculationMeta>;
  // Applies to the expected value the same edit that the row makes in the JSON, leaving the other
  // ten fields as they were.
  const auto changed = [](auto&& edit) {
    CalculationMeta meta = calculation();
    edit(meta);
    return List{meta};
  };
  // An object's values are read in sorted key order: with `id` and `edge_count` both bad, the
  // message is about `edge_count`. Absent keys are reported in declaration order instead, so `{}`
  // lacks `id` first. In the array form the two wrong lengths have different messages: ten values
  // name the struct and its 11 elements, twelve ask for fewer elements.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"one", "[" + kCalculation + "]", List{calculation()}},
      {"a twelfth key", calculations_with({{"note", R"("x")"}}),
       "unknown field `note`, expected one of `id`, `kind`, `input_stamp`, "
       "`input_subset_revision`, `scope`, `node_count`, `edge_count`, `fields`, `status`, "
       "`elapsed_ms`, `semantics`"},
      {"no status nor scope", calculations_with({}, {"status", "scope"}), "missing field `scope`"},
      {"empty object", "[{}]", "missing field `id`"},
      {"bad id and edge_count", calculations_with({{"id", "5"}, {"edge_count", "-1"}}),
       "invalid value: integer `-1`, expected u32"},
      {"largest node_count", calculations_with({{"node_count", "4294967295"}}),
       changed([](CalculationMeta& m) { m.node_count = 4'294'967'295u; })},
      {"node_count too large", calculations_with({{"node_count", "4294967296"}}),
       "invalid value: integer `4294967296`, expected u32"},
      {"node_count 2.5", calculations_with({{"node_count", "2.5"}}),
       "invalid type: floating point `2.5`, expected u32"},
      {"elapsed_ms an integer", calculations_with({{"elapsed_ms", "12"}}),
       changed([](CalculationMeta& m) { m.elapsed_ms = 12.0; })},
      {"elapsed_ms null", calculations_with({{"elapsed_ms", "null"}}),
       "invalid type: null, expected f64"},
      {"kind as an object", calculations_with({{"kind", R"({"weak-components":null})"}}),
       changed([](CalculationMeta& m) { m.kind = CalculationKind::WeakComponents; })},
      {"kind Degree", calculations_with({{"kind", R"("Degree")"}}),
       "unknown variant `Degree`, expected `degree` or `weak-components`"},
      {"kind with a value", calculations_with({{"kind", R"({"degree":1})"}}),
       "invalid type: integer `1`, expected unit"},
      {"kind an empty object", calculations_with({{"kind", "{}"}}),
       "invalid value: map, expected map with a single key"},
      {"kind 0", calculations_with({{"kind", "0"}}),
       "invalid type: integer `0`, expected string or map"},
      {"stamp with an extra key",
       calculations_with({{"input_stamp", R"({"generation":"g","revision":"7","extra":true})"}}),
       List{calculation()}},
      {"stamp as an array", calculations_with({{"input_stamp", R"(["g","7"])"}}),
       List{calculation()}},
      {"stamp without generation", calculations_with({{"input_stamp", R"({"revision":"7"})"}}),
       "missing field `generation`"},
      {"stamp revision a number",
       calculations_with({{"input_stamp", R"({"generation":"g","revision":7})"}}),
       "invalid type: integer `7`, expected a string"},
      {"ten values", R"([["c1","degree",["g","7"],"3","visible",4,5,[],"ready",1.5]])",
       "invalid length 10, expected struct CalculationMeta with 11 elements"},
      {"twelve values", R"([["c1","degree",["g","7"],"3","visible",4,5,[],"ready",1.5,"s",0]])",
       "invalid length 12, expected fewer elements in array"},
      {"eleven values", R"([["c1","degree",["g","7"],"3","visible",4,5,[],"ready",1.5,"s"]])",
       List{CalculationMeta{"c1",
                            CalculationKind::Degree,
                            RevisionStamp{"g", "7"},
                            "3",
                            "visible",
                            4,
                            5,
                            {},
                            "ready",
                            1.5,
                            "s"}}},
      {"a calculation string", R"(["c1"])",
       "invalid type: string \"c1\", expected struct CalculationMeta"},
      {"an object list", "{}", "invalid type: map, expected a sequence"},
      {"no fields", calculations_with({{"fields", "[]"}}),
       changed([](CalculationMeta& m) { m.fields.clear(); })},
      {"a null field",
       calculations_with({{"fields", R"([{"field":null,"label":"a","value_type":"b"}])"}}),
       "invalid type: null, expected internally tagged enum FieldRef"},
      {"a field as an array",
       calculations_with({{"fields", R"([[["property","w"],"W","float64"]])"}}),
       changed([](CalculationMeta& m) {
         // The JSON for this is nested three deep: the list of fields, one field as its three
         // values, and the reference as its kind followed by its name.
         m.fields = {CalculationField{FieldRef::property("w"), "W", "float64"}};
       })},
      {"an undefined field key",
       calculations_with(
           {{"fields", R"([{"field":["property","w"],"label":"W","unit":"","value_type":"x"}])"}}),
       "unknown field `unit`, expected one of `field`, `label`, `value_type`"},
      {"a short field", calculations_with({{"fields", R"([[["property","w"],"W"]])"}}),
       "invalid length 2, expected struct CalculationField with 3 elements"},
  };
  expect_tree_cases<List>(cases, deserialize_calculation_meta_from_value);
}

// Null and absent differ here: null leaves a channel unset, but a missing key is an error. The
// document as a whole may not be null.
TEST(BookmarkCalculationsCodec, ReadsChannels) {
  // In the array form the color comes first and the size second, so `[null,["property","age"]]`
  // sets the size alone. A reference of kind `property` takes no key besides `name`, which is why
  // the extra `label` is refused even though the channels around it are well formed.
  const ReaderCase<BookmarkChannels> cases[] = {
      {"both null", R"({"color_field":null,"size_field":null})", BookmarkChannels{}},
      {"both set",
       R"({"color_field":{"kind":"property","name":"age"},"size_field":["derived","c1","degree"]})",
       BookmarkChannels{FieldRef::property("age"), FieldRef::derived("c1", "degree")}},
      {"array", R"([null,["property","age"]])",
       BookmarkChannels{std::nullopt, FieldRef::property("age")}},
      {"no size_field", R"({"color_field":null})", "missing field `size_field`"},
      {"no color_field", R"({"size_field":null})", "missing field `color_field`"},
      {"an undefined key", R"({"color_field":null,"hue":1,"size_field":null})",
       "unknown field `hue`, expected `color_field` or `size_field`"},
      {"a string element", R"(["x",null])",
       "invalid type: string \"x\", expected internally tagged enum FieldRef"},
      {"one element", "[null]",
       "invalid length 1, expected struct BookmarkChannels with 2 elements"},
      {"three elements", "[null,null,null]", "invalid length 3, expected fewer elements in array"},
      {"a field with an extra key",
       R"({"color_field":{"kind":"property","name":"a","label":"b"},"size_field":null})",
       "unknown field `label`, expected `name`"},
      {"null", "null", "invalid type: null, expected struct BookmarkChannels"},
  };
  expect_tree_cases<BookmarkChannels>(cases, deserialize_bookmark_channels_from_value);
}

// The JSON text of the member that `handle0()` builds. Rows paste it into the first place of a
// pair, so the two must stay equal.
const std::string kHandle0 = R"({"kind":"handle","handle":{"generation":"g","node_id":0}})";

BookmarkMember handle0() { return BookmarkMember{BookmarkMember::Handle{NodeHandle{"g", 0}}}; }

TEST(BookmarkCalculationsCodec, ReadsDerivedFields) {
  using List = std::vector<BookmarkDerivedField>;
  // Pastes `values` in unquoted and unchecked, so a row can pass `null` or a misshapen pair while
  // the three keys before it stay valid.
  const auto field_with = [](const std::string& values) {
    return R"([{"calculation_id":"c1","column":"degree","input_subset_revision":"3","values":)" +
           values + "}]";
  };
  // The expected counterpart of `field_with`: the same calculation, column and revision around the
  // given pairs.
  const auto field_of = [](std::vector<std::pair<BookmarkMember, TypedValue>> values) {
    return List{BookmarkDerivedField{"c1", "degree", "3", std::move(values)}};
  };
  // A pair must have exactly two elements; none or one gives the tuple message, three asks for
  // fewer. The length in the message for a member counts what follows the tag, so `["handle"]` has
  // length 0. A tag given as a number depends on the place: `[1,"5"]` inside a key member is read
  // as the int64 5, but `[1,"2"]` as the value of the pair is refused.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"no values", field_with("[]"), field_of({})},
      {"a pair", field_with("[[" + kHandle0 + R"(,{"type":"int64","value":"2"}]])"),
       field_of({{handle0(), TypedValue::int64("2")}})},
      {"a key member and a nested list",
       field_with(R"([[["key","P",[1,"5"]],{"type":"list","value":[["float64",1.5]]}]])"),
       field_of({{BookmarkMember{BookmarkMember::Key{"P", TypedValue::int64("5")}},
                  TypedValue::list({TypedValue::float64(1.5)})}})},
      {"the array form", R"([["c1","degree","3",[]]])", field_of({})},
      {"one in a pair", field_with("[[" + kHandle0 + "]]"),
       "invalid length 1, expected a tuple of size 2"},
      {"an empty pair", field_with("[[]]"), "invalid length 0, expected a tuple of size 2"},
      {"three in a pair", field_with("[[" + kHandle0 + R"(,{"type":"null"},3]])"),
       "invalid length 3, expected fewer elements in array"},
      {"a number for the value", field_with("[[" + kHandle0 + ",5]]"),
       "invalid type: integer `5`, expected adjacently tagged enum TypedValue"},
      // The value is read from the tree, where a tag is a name only.
      {"a value tagged by index", field_with("[[" + kHandle0 + R"(,[1,"2"]]])"),
       "invalid type: integer `1`, expected variant identifier"},
      {"a pair as an object", field_with(R"([{"member":0}])"),
       "invalid type: map, expected a tuple of size 2"},
      {"values null", field_with("null"), "invalid type: null, expected a sequence"},
      {"a bad member", field_with(R"([[["handle"],{"type":"null"}]])"),
       "invalid length 0, expected struct variant BookmarkMember::Handle with 1 element"},
      {"an undefined key",
       R"([{"calculation_id":"c1","column":"degree","input_subset_revision":"3","note":1,"values":[]}])",
       "unknown field `note`, expected one of `calculation_id`, `column`, `input_subset_revision`, "
       "`values`"},
      {"no column", R"([{"calculation_id":"c1","input_subset_revision":"3","values":[]}])",
       "missing field `column`"},
      {"three values", R"([["c1","degree","3"]])",
       "invalid length 3, expected struct BookmarkDerivedField with 4 elements"},
      {"a number", "[1]", "invalid type: integer `1`, expected struct BookmarkDerivedField"},
  };
  expect_tree_cases<List>(cases, deserialize_bookmark_derived_fields_from_value);
}

// These readers take a part by itself, without the calculation or derived field around it, so a
// failure here points at the part's own reader.
TEST(BookmarkCalculationsCodec, ReadsThePartsOfACalculation) {
  // A kind without data may be written as a map from its name to null, as well as a plain string.
  EXPECT_EQ(deserialize_calculation_kind_from_borrowed_value(tree(R"({"degree":null})")),
            CalculationKind::Degree);
  // The outer parentheses keep the comma inside the braces from being taken as a separator of
  // macro arguments. The pair list further down needs them for the same reason.
  EXPECT_EQ(deserialize_revision_stamp_from_value(tree(R"(["g","1"])")), (RevisionStamp{"g", "1"}));
  EXPECT_EQ(deserialize_calculation_fields_from_value(tree("[]")), std::vector<CalculationField>{});
  // Here the typed value is in array form, tag and content, where the table above writes
  // `{"type":"null"}` with no content at all.
  EXPECT_EQ(
      deserialize_bookmark_derived_values_from_value(tree("[[" + kHandle0 + R"(,["null",null]]])")),
      (std::vector<std::pair<BookmarkMember, TypedValue>>{{handle0(), TypedValue::null()}}));
}

}  // namespace
}  // namespace bookmark_calculations_codec_tests
}  // namespace tarnel::server
