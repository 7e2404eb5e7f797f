/*
 * Encodes Value variants and property maps to compact JSON and compares the bytes with
 * hand-written text. A value is written as an object with one key, its variant tag, except null,
 * which is the bare string "Null". The later tests cover the property map writer by itself and as
 * an object member, a buffer that runs out of room, and nesting deep enough to exhaust a recursive
 * encoder. Write failures travel back as a status, which callers have to pass on.
 */
#include "engine/graph/records/value_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/size_limited_buffer.h"
#include "engine/datatypes/calendar.h"

namespace tarnel::engine::records {
namespace value_json_tests {
namespace {

std::string encode(const Value& v) {
  // The encoder's status is handed back to write_compact, which owns the output and returns it as
  // a string.
  return json::write_compact([&](json::JsonWriter& w) { return encode_value_json(v, w); });
}

// Pairs may come in any order; several cases pass b before a and expect a first in the output.
PropMap props(std::vector<PropEntry> pairs) { return prop_map_from_pairs(std::move(pairs)); }

TEST(EncodeValueJson, WritesEachVariantTagged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  NodeValue node{7, {"Person", "Employee"}, props({{"name", Value::string("Ann")}})};
  RelValue rel{3, 7, 8, "KNOWS", props({{"since", Value::int64(2020)}})};
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"null", Value::null(), R"("Null")"});
  cases.push_back({"unique id", Value::unique_id(4294967295u), R"({"UniqueId":4294967295})"});
  cases.push_back({"int64 min", Value::int64(std::numeric_limits<std::int64_t>::min()),
                   R"({"Int64":-9223372036854775808})"});
  cases.push_back({"float", Value::float64(1.5), R"({"Float64":1.5})"});
  // A whole float keeps its fraction, 2.0 and not 2.
  cases.push_back({"whole float", Value::float64(2.0), R"({"Float64":2.0})"});
  // JSON has no NaN or infinity, so the payload becomes null while the tag stays. The result
  // {"Float64":null} therefore still differs from a null value, which is "Null".
  cases.push_back({"nan", Value::float64(nan), R"({"Float64":null})"});
  cases.push_back({"infinity", Value::float64(-INFINITY), R"({"Float64":null})"});
  cases.push_back({"string escaped", Value::string("a\"b\x01"), R"({"String":"a\"b\u0001"})"});
  cases.push_back({"boolean", Value::boolean(true), R"({"Boolean":true})"});
  cases.push_back(
      {"date", Value::date_time(*make_date(2024, 3, 1)), R"({"DateTime":"2024-03-01"})"});
  // The last argument is a fraction in billionths of a second: 250000000 comes out as .250, with
  // three digits.
  cases.push_back({"timestamp",
                   Value::timestamp(*make_timestamp(*make_date(2024, 3, 1), 10, 5, 0, 250000000)),
                   R"({"Timestamp":"2024-03-01T10:05:00.250"})"});
  cases.push_back(
      {"point with nan", Value::point(nan, 4.5), R"({"Point":{"lat":null,"lon":4.5}})"});
  cases.push_back({"node ref", Value::node_ref(12), R"({"NodeRef":12})"});
  cases.push_back({"duration", Value::duration(Duration{-1, 2, -3}),
                   R"({"Duration":{"months":-1,"days":2,"seconds":-3}})"});
  // Property values inside a node are tagged like top-level ones, so Ann appears as
  // {"String":"Ann"}, while id and labels are plain JSON.
  cases.push_back({"node", Value::node(node),
                   R"({"Node":{"id":7,"labels":["Person","Employee"],)"
                   R"("properties":{"name":{"String":"Ann"}}}})"});
  cases.push_back({"relationship", Value::relationship(rel),
                   R"({"Relationship":{"id":3,"start_id":7,"end_id":8,"rel_type":"KNOWS",)"
                   R"("properties":{"since":{"Int64":2020}}}})"});
  // Inside a path, nodes and relationships stand without their Node and Relationship tags, since
  // the arrays they sit in already tell them apart. Their properties stay tagged.
  cases.push_back({"path", Value::path(PathValue{{node}, {rel}}),
                   R"({"Path":{"nodes":[{"id":7,"labels":["Person","Employee"],)"
                   R"("properties":{"name":{"String":"Ann"}}}],"rels":[{"id":3,"start_id":7,)"
                   R"("end_id":8,"rel_type":"KNOWS","properties":{"since":{"Int64":2020}}}]}})"});
  cases.push_back({"empty path", Value::path(PathValue{}), R"({"Path":{"nodes":[],"rels":[]}})"});
  cases.push_back({"list", Value::list({Value::int64(1), Value::string("a")}),
                   R"({"List":[{"Int64":1},{"String":"a"}]})"});
  cases.push_back({"empty list", Value::list({}), R"({"List":[]})"});
  cases.push_back({"map", Value::map(props({{"b", Value::null()}, {"a", Value::list({})}})),
                   R"({"Map":{"a":{"List":[]},"b":"Null"}})"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.value), c.expected);
  }
}

TEST(WritePropMapJson, OrdersAndEscapesKeys) {
  struct Case {
    const char* name;
    PropMap map;
    const char* expected;
  };
  // Keys come out in ascending order whatever the order of the pairs, which keeps the output
  // stable. They get the same escaping as string values.
  const std::vector<Case> cases = {
      {"empty", PropMap(), "{}"},
      {"ascending", props({{"b", Value::int64(2)}, {"a", Value::int64(1)}}),
       R"({"a":{"Int64":1},"b":{"Int64":2}})"},
      {"escaped key", props({{"q\"\n", Value::boolean(false)}}), R"({"q\"\n":{"Boolean":false}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        json::write_compact([&](json::JsonWriter& w) { return write_prop_map_json(c.map, w); }),
        c.expected);
  }
}

TEST(WritePropertiesMemberJson, PlacesTheCommaAfterOtherMembers) {
  const PropMap map = props({{"k", Value::int64(1)}});
  // As the first member, properties must have no comma before it; after id it needs one. The
  // helper takes no flag for this, so the case is settled from what the writer has already
  // written.
  const std::string first = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(write_properties_member_json(w, map));
    return w.end_object();
  });
  EXPECT_EQ(first, R"({"properties":{"k":{"Int64":1}}})");
  const std::string later = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_u32("id", 1));
    TARNEL_TRY_VOID(write_properties_member_json(w, map));
    return w.end_object();
  });
  EXPECT_EQ(later, R"({"id":1,"properties":{"k":{"Int64":1}}})");
}

TEST(EncodeValueJson, StopsAtTheWritersFirstFailure) {
  const Value v = Value::map(props({{"a", Value::string(std::string(100, 'x'))}}));
  // The full text is 127 bytes, and its first 23 come before the x characters. So limits of 0, 5
  // and 20 all run out before the string's content, 20 just after the word String. In each case
  // the status must report the failure and the buffer must stay within its limit.
  for (std::uint64_t limit : {0u, 5u, 20u}) {
    SCOPED_TRACE(limit);
    json::SizeLimitedBuffer buffer(limit);
    json::JsonWriter writer(buffer);
    auto status = encode_value_json(v, writer);
    ASSERT_FALSE(status.has_value());
    EXPECT_LE(buffer.bytes().size(), limit);
  }
  // This text needs 119 bytes: 16 before the x characters, 100 of them, and 3 to close. It fits in
  // 200, so the status is a success and nothing is cut.
  json::SizeLimitedBuffer roomy(200);
  json::JsonWriter writer(roomy);
  auto status = write_prop_map_json(v.as_map(), writer);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(roomy.bytes(), R"({"a":{"String":")" + std::string(100, 'x') + R"("}})");
}

// An encoder that called itself for each level would need 100000 nested calls here. The value is
// also destroyed at the end of the test, so its teardown has to cope with the same depth.
TEST(EncodeValueJson, DeepListsDoNotGrowTheStack) {
  constexpr std::size_t kDepth = 100000;
  Value v = Value::int64(0);
  for (std::size_t i = 0; i < kDepth; ++i) {
    // The inner value is moved into the vector by push_back; a braced list would copy it at each
    // level.
    std::vector<Value> items;
    items.push_back(std::move(v));
    v = Value::list(std::move(items));
  }
  const std::string text = encode(v);
  const std::string open = R"({"List":[)";
  // One level adds 9 opening and 2 closing characters, and the innermost value has 11, so the size
  // is 100000 * 11 + 11 = 1100011.
  EXPECT_EQ(text.size(), kDepth * (open.size() + 2) + std::string(R"({"Int64":0})").size());
  EXPECT_EQ(text.substr(0, open.size()), open);
  EXPECT_EQ(text.substr(text.size() - 2), "]}");
}

}  // namespace
}  // namespace value_json_tests
}  // namespace tarnel::engine::records
