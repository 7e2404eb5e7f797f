/*
 * Checks both directions between engine values and JSON trees. Tests towards JSON convert a value
 * with value_to_json and compare the serialized text exactly, so key order, escaping and nulls all
 * count. Tests from JSON parse a text first, then check the kind that json_to_value picks and how
 * the result displays. The round trip shows where the kind is lost, since dates and durations have
 * no JSON form of their own. The last test sends one very deep list through both directions.
 */
#include "engine/datatypes/value_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine {
namespace value_json_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pairs may come in any order, because prop_map_from_pairs sorts them by name. Expected texts
// therefore list the keys in ascending order.
PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

// A text that fails to parse is reported with its content, and the test goes on with a
// default-constructed tree instead of dereferencing an empty result.
json::Value parse(std::string_view text) {
  auto parsed = json::parse_value(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : json::Value();
}

TEST(ValueToJson, Forms) {
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  PathValue path;
  // The second node holds a property whose value is Null. The expected text keeps it as "x":null,
  // so a Null property is written and not dropped.
  path.nodes = {NodeValue{1, {"A"}, {}}, NodeValue{2, {"B", "C"}, props({{"x", Value()}})}};
  path.rels = {RelValue{7, 1, 2, "R", props({{"w", Value::float64(0.5)}})}};
  std::vector<Case> cases;
  // This is the largest 32-bit unsigned number. A detour through a signed 32-bit integer would
  // print -1.
  cases.push_back({"unique id", Value::unique_id(4294967295u), "4294967295"});
  cases.push_back({"node ref", Value::node_ref(3), "3"});
  cases.push_back({"negative int", Value::int64(-12), "-12"});
  cases.push_back({"float", Value::float64(1.5), "1.5"});
  // JSON has no literal for NaN or the infinities, so a non-finite float has to become null to
  // keep the output valid.
  cases.push_back({"NaN is null", Value::float64(kNaN), "null"});
  cases.push_back({"infinity is null", Value::float64(-kInf), "null"});
  cases.push_back({"string", Value::string("a\"b"), "\"a\\\"b\""});
  cases.push_back({"boolean", Value::boolean(true), "true"});
  cases.push_back({"date", Value::date_time(*make_date(2024, 3, 1)), "\"2024-03-01\""});
  // Only the coordinate that is not finite turns into null; the point stays an object with both
  // keys.
  cases.push_back({"point with NaN latitude", Value::point(kNaN, 10.5),
                   "{\"latitude\":null,\"longitude\":10.5}"});
  cases.push_back({"null", Value(), "null"});
  cases.push_back(
      {"duration", Value::duration({1, -2, 3}), "{\"days\":-2,\"months\":1,\"seconds\":3}"});
  // The last argument is in nanoseconds: 250'000'000 is a quarter of a second and prints as .250.
  cases.push_back({"timestamp",
                   Value::timestamp(*make_timestamp(*make_date(2024, 3, 1), 10, 5, 0, 250'000'000)),
                   "\"2024-03-01T10:05:00.250\""});
  // Properties are given as b, a and come out as a, b, while the labels keep the order they were
  // given in.
  cases.push_back(
      {"node",
       Value::node(NodeValue{7,
                             {"Person", "Employee"},
                             props({{"b", Value::int64(1)}, {"a", Value::boolean(false)}})}),
       "{\"id\":7,\"labels\":[\"Person\",\"Employee\"],\"properties\":{\"a\":false,\"b\":1}}"});
  // An empty property map is still written, as {}, so the key is present for each relationship.
  cases.push_back({"relationship keys ascend", Value::relationship(RelValue{5, 1, 2, "KNOWS", {}}),
                   "{\"end\":2,\"id\":5,\"properties\":{},\"start\":1,\"type\":\"KNOWS\"}"});
  cases.push_back({"path", Value::path(path),
                   "{\"nodes\":[{\"id\":1,\"labels\":[\"A\"],\"properties\":{}},{\"id\":2,"
                   "\"labels\":[\"B\",\"C\"],\"properties\":{\"x\":null}}],"
                   "\"relationships\":[{\"end\":2,\"id\":7,\"properties\":{\"w\":0.5},\"start\":1,"
                   "\"type\":\"R\"}]}"});
  cases.push_back({"empty list", Value::list({}), "[]"});
  cases.push_back(
      {"nested list and map",
       Value::list({Value::int64(1), Value::map(props({{"k", Value::list({Value::string("v")})}})),
                    Value::list({})}),
       "[1,{\"k\":[\"v\"]},[]]"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(value_to_json(c.value)), c.expected);
  }
}

TEST(ValueToJson, RecordForms) {
  NodeValue node{4, {"T"}, props({{"p", Value::int64(1)}})};
  // The record converters return an object rather than a full tree value, so it is wrapped in
  // json::Value before it can be serialized. The keys match those of a node held in a Value.
  EXPECT_EQ(json::to_json_text(json::Value(node_value_to_json(node))),
            "{\"id\":4,\"labels\":[\"T\"],\"properties\":{\"p\":1}}");
  RelValue rel{9, 4, 5, "E", props({{"q", Value::string("x")}})};
  EXPECT_EQ(json::to_json_text(json::Value(rel_value_to_json(rel))),
            "{\"end\":5,\"id\":9,\"properties\":{\"q\":\"x\"},\"start\":4,\"type\":\"E\"}");
}

TEST(JsonToValue, Kinds) {
  struct Case {
    std::string name;
    std::string json;
    ValueKind kind;
    std::string display;  // format_value of the result
  };
  // An integer becomes Int64 only if it fits in a signed 64-bit number; 2^63 is one too large and
  // becomes a float. 2^64-1 has no exact double, so it rounds to 2^64 and its display ends in 616.
  // A decimal point or an exponent makes a float even when the number is whole, and a text that
  // looks like a date stays a string.
  const std::vector<Case> cases = {
      {"null", "null", ValueKind::Null, "NULL"},
      {"boolean", "true", ValueKind::Boolean, "true"},
      {"largest signed integer", "9223372036854775807", ValueKind::Int64, "9223372036854775807"},
      {"2^63 becomes a float", "9223372036854775808", ValueKind::Float64, "9223372036854775808.00"},
      {"largest unsigned integer", "18446744073709551615", ValueKind::Float64,
       "18446744073709551616.00"},
      {"negative integer", "-1", ValueKind::Int64, "-1"},
      {"whole float stays float", "1.0", ValueKind::Float64, "1.00"},
      {"exponent", "1e2", ValueKind::Float64, "100.00"},
      {"string", "\"2024-03-01\"", ValueKind::String, "\"2024-03-01\""},
      {"array", "[1, \"a\", [null]]", ValueKind::List, "[1, \"a\", [NULL]]"},
      {"object in key order", "{\"b\": 1, \"a\": [true, null]}", ValueKind::Map,
       "{a: [true, NULL], b: 1}"},
      {"empty object", "{}", ValueKind::Map, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value v = json_to_value(parse(c.json));
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(format_value(v, kTimestampFormatWithFraction), c.display);
  }
  // 2^63 is a power of two, so the double holds it exactly and an exact comparison is right here.
  Value big = json_to_value(parse("9223372036854775808"));
  EXPECT_EQ(big.as_float64(), 9223372036854775808.0);
}

TEST(JsonToValue, RoundTripTurnsDatesIntoTextsAndDurationsIntoMaps) {
  Value date = Value::date_time(*make_date(2024, 3, 1));
  Value back = json_to_value(value_to_json(date));
  ASSERT_EQ(back.kind(), ValueKind::String);
  EXPECT_EQ(back.as_string(), "2024-03-01");

  Value duration = json_to_value(value_to_json(Value::duration({1, 2, 3})));
  ASSERT_EQ(duration.kind(), ValueKind::Map);
  EXPECT_EQ(format_value(duration, kTimestampFormatWithFraction),
            "{days: 2, months: 1, seconds: 3}");

  // Integers, strings, fractional floats, lists and maps keep their kind through JSON, so here the
  // round trip must give an equal value.
  Value nested = Value::list({Value::map(props({{"k", Value::list({Value::int64(-4)})}})),
                              Value::string("s"), Value::float64(0.25)});
  EXPECT_TRUE(value_eq(json_to_value(value_to_json(nested)), nested));
}

TEST(ValueJson, DeepListsConvertWithoutRecursion) {
  constexpr int kDepth = 100'000;
  Value v = Value::int64(1);
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Value> items;
    // Moving hands over the tree built so far, so each pass adds one level without copying the
    // levels below.
    items.push_back(std::move(v));
    v = Value::list(std::move(items));
  }
  json::Value j = value_to_json(v);
  Value back = json_to_value(j);
  EXPECT_TRUE(value_eq(back, v));
  // The JSON tree's own destructor recurses per level; take it apart from the bottom up.
  std::vector<json::Value> levels;
  json::Value* cur = &j;
  // Each step lifts the only child out of its array and goes on from its new place. cur is set
  // again after each push because levels may move its elements when it grows. The loop ends at the
  // innermost number, which is not an array.
  while (cur->is_array() && !cur->as_array().empty()) {
    levels.push_back(std::move(cur->as_array()[0]));
    cur = &levels.back();
  }
  while (!levels.empty()) levels.pop_back();
}

}  // namespace
}  // namespace value_json_tests
}  // namespace tarnel::engine
