/*
 * Pins the JSON text of typed values and record cells against literal strings, along two routes:
 * writers that stream straight into a JsonWriter, and conversions that build a json::Value tree
 * which is printed afterwards. The two routes carry the same members but order them differently,
 * so each has its own table of expected texts. The written() helpers turn a value into text for
 * the comparisons, and the last two tests cover members inside an open object and the byte limit
 * of a counting run.
 */
#include "visual-core/protocol/wire_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/base/json/counting_writer.h"

namespace tarnel::visual {
namespace wire_values_tests {
namespace {

namespace json = engine::json;

// JSON has no literal for these two, so the rows that use them expect null in place of the number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The writer callback runs inside write_compact, which hands back the finished text; the overload
// is picked by the argument's type.
std::string written(const TypedValue& value) {
  return json::write_compact([&](json::JsonWriter& w) { return wire_write_typed_value(w, value); });
}

std::string written(const RecordCell& cell) {
  return json::write_compact([&](json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

TEST(WireWriteTypedValue, WritesEveryVariantExactly) {
  struct Case {
    std::string name;
    TypedValue value;
    std::string expected;
  };
  const Case cases[] = {
      {"null", TypedValue::null(), R"({"type":"null"})"},
      {"unique id", TypedValue::unique_id("4294967295"),
       R"({"type":"unique-id","value":"4294967295"})"},
      {"int64 as text", TypedValue::int64("-9223372036854775808"),
       R"({"type":"int64","value":"-9223372036854775808"})"},
      {"float64", TypedValue::float64(2.5), R"({"type":"float64","value":2.5})"},
      {"whole float64", TypedValue::float64(4.0), R"({"type":"float64","value":4.0})"},
      {"NaN", TypedValue::float64(kNaN), R"({"type":"float64","value":null})"},
      {"infinity", TypedValue::float64(-kInf), R"({"type":"float64","value":null})"},
      {"string with escapes", TypedValue::string("a\"b\\c\n\x01/é"),
       R"({"type":"string","value":"a\"b\\c\n\u0001/é"})"},
      {"boolean", TypedValue::boolean(false), R"({"type":"boolean","value":false})"},
      {"date", TypedValue::date("2024-02-29"), R"({"type":"date","value":"2024-02-29"})"},
      {"timestamp", TypedValue::timestamp("2024-02-29 13:05:09.25"),
       R"({"type":"timestamp","value":"2024-02-29 13:05:09.25"})"},
      {"point", TypedValue::point(59.9, 10.75),
       R"({"type":"point","value":{"lat":59.9,"lon":10.75}})"},
      {"point with an infinite latitude", TypedValue::point(kInf, 10.75),
       R"({"type":"point","value":{"lat":null,"lon":10.75}})"},
      {"duration", TypedValue::duration(-2, 3, "-86400"),
       R"({"type":"duration","value":{"months":-2,"days":3,"seconds":"-86400"}})"},
      {"empty list", TypedValue::list({}), R"({"type":"list","value":[]})"},
      {"empty map", TypedValue::map({}), R"({"type":"map","value":[]})"},
      {"nested list",
       TypedValue::list({TypedValue::int64("1"), TypedValue::list({TypedValue::null()})}),
       R"({"type":"list","value":[{"type":"int64","value":"1"},{"type":"list","value":[{"type":"null"}]}]})"},
      {"map in stored order",
       TypedValue::map({{"z", TypedValue::boolean(true)}, {"a", TypedValue::string("x")}}),
       R"({"type":"map","value":[["z",{"type":"boolean","value":true}],["a",{"type":"string","value":"x"}]]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.value), c.expected);
  }
}

TEST(WireWriteRecordCell, WritesTheStateFirstThenItsMembers) {
  struct Case {
    std::string name;
    RecordCell cell;
    std::string expected;
  };
  // A null cell is a bare state with no value member, which keeps it distinct from a value cell
  // holding a null typed value. Where there is a preview, the reason follows it.
  const Case cases[] = {
      {"value", RecordCell::value(TypedValue::int64("7")),
       R"({"state":"value","value":{"type":"int64","value":"7"}})"},
      {"null", RecordCell::null(), R"({"state":"null"})"},
      {"missing", RecordCell::missing(), R"({"state":"missing"})"},
      {"unavailable", RecordCell::unavailable("non-finite or graph-reference value"),
       R"({"state":"unavailable","reason":"non-finite or graph-reference value"})"},
      {"truncated", RecordCell::truncated("[1, 2, …", "serialized value exceeds 4096 bytes"),
       R"({"state":"truncated","preview":"[1, 2, …","reason":"serialized value exceeds 4096 bytes"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.cell), c.expected);
  }
}

TEST(TreeConversions, ListObjectKeysInByteOrder) {
  struct Case {
    std::string name;
    json::Value tree;
    std::string expected;
  };
  // Keys come out sorted here: a truncated cell reads preview, reason, state where the streaming
  // writer gives state, preview, reason. The map keeps b before a because its pairs are arrays,
  // which have no keys to sort.
  const Case cases[] = {
      {"a truncated cell", record_cell_to_json_value(RecordCell::truncated("abc", "too long")),
       R"({"preview":"abc","reason":"too long","state":"truncated"})"},
      {"an unavailable cell", record_cell_to_json_value(RecordCell::unavailable("gone")),
       R"({"reason":"gone","state":"unavailable"})"},
      {"a missing cell", record_cell_to_json_value(RecordCell::missing()),
       R"({"state":"missing"})"},
      {"a value cell", record_cell_to_json_value(RecordCell::value(TypedValue::float64(kNaN))),
       R"({"state":"value","value":{"type":"float64","value":null}})"},
      {"a duration", typed_value_to_json_value(TypedValue::duration(1, 2, "3")),
       R"({"type":"duration","value":{"days":2,"months":1,"seconds":"3"}})"},
      {"a point", typed_value_to_json_value(TypedValue::point(1.5, -kInf)),
       R"({"type":"point","value":{"lat":1.5,"lon":null}})"},
      {"a map keeps its pair order",
       typed_value_to_json_value(
           TypedValue::map({{"b", TypedValue::null()}, {"a", TypedValue::float64(0.1)}})),
       R"({"type":"map","value":[["b",{"type":"null"}],["a",{"type":"float64","value":0.1}]]})"},
      {"a whole float stays a float", typed_value_to_json_value(TypedValue::float64(3.0)),
       R"({"type":"float64","value":3.0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(c.tree), c.expected);
  }
  // The tree keeps the payload's kinds: digits stay text, numbers stay numbers.
  const json::Value int64 = typed_value_to_json_value(TypedValue::int64("9007199254740993"));
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992; as text it keeps
  // its last digit.
  EXPECT_TRUE(int64.as_object().find("value")->is_string());
}

TEST(WireWriteFieldMembers, WriteTheCellAndOptionalValues) {
  const std::string text = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    // The field helpers write the key together with the value, so they need an object already
    // open. An absent optional still gives its member: min appears as null instead of being
    // dropped.
    TARNEL_TRY_VOID(wire_write_field_cell(w, RecordCell::missing()));
    TARNEL_TRY_VOID(wire_write_field_typed_value(w, "min", std::nullopt));
    TARNEL_TRY_VOID(wire_write_field_typed_value(w, "max", TypedValue::int64("5")));
    return w.end_object();
  });
  EXPECT_EQ(text, R"({"cell":{"state":"missing"},"min":null,"max":{"type":"int64","value":"5"}})");
}

TEST(WireCountTypedValue, RefusesOneByteShortNamingTheLimit) {
  const TypedValue value = TypedValue::map({{"k", TypedValue::string("v\x01")}});
  const std::string text = written(value);
  const auto write = [&](json::JsonWriter& w) { return wire_write_typed_value(w, value); };
  EXPECT_EQ(json::measure_json(text.size(), write).value(), text.size());
  const auto refused = json::measure_json(text.size() - 1, write);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "serialized value exceeds its " + std::to_string(text.size() - 1) + " byte limit");
}

}  // namespace
}  // namespace wire_values_tests
}  // namespace tarnel::visual
