/*
 * Checks reading of node and relation handles from parsed JSON content, singly and in lists. Test
 * text is parsed first and the content handed to the reader, so expected messages have no line or
 * column. A handle may come as an object with its keys in free order or as an array in field
 * order, and a relation nests two node handles, which may use either form.
 */
#include "visual-cli/request/node_handle_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace node_handle_reader_tests {
namespace {

namespace json = engine::json;

// A parse failure is recorded without stopping the test, and a default content then goes to the
// reader.
json::Content content_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content.value_or(json::Content());
}

TEST(NodeHandleReader, ReadsObjectAndArrayForms) {
  struct Case {
    std::string name;
    std::string text;
    visual::NodeHandle expected;
  };
  // 4294967295 is 2^32 - 1, the highest id that fits in 32 bits. An empty generation string is
  // accepted as a value.
  const Case cases[] = {
      {"object", R"({"generation":"g","node_id":7})", {"g", 7}},
      {"array", R"(["g",7])", {"g", 7}},
      {"keys in any order, extra skipped",
       R"({"node_id":7,"generation":"g","extra":null})",
       {"g", 7}},
      {"largest id", R"({"generation":"g","node_id":4294967295})", {"g", 4294967295u}},
      {"empty generation", R"({"generation":"","node_id":0})", {"", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handle = deserialize_node_handle_from_content(content_of(c.text));
    ASSERT_TRUE(handle.has_value()) << handle.error().text();
    EXPECT_EQ(*handle, c.expected);
  }
}

TEST(NodeHandleReader, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // The number's written form decides the kind of refusal. 4294967296 is an integer one above the
  // range, so its value is invalid, while 7.0 and 1e3 are floating point and wrong by type even
  // though they are whole numbers. 18446744073709551616 is 2^64, too large for a 64-bit integer,
  // and is reported as floating point too. With both fields absent the first in field order is
  // named, so `{}` reports `generation`.
  const Case cases[] = {
      {"id too large", R"({"generation":"g","node_id":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"id negative", R"({"generation":"g","node_id":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"id with a fraction", R"({"generation":"g","node_id":7.0})",
       "invalid type: floating point `7.0`, expected u32"},
      {"id with an exponent", R"({"generation":"g","node_id":1e3})",
       "invalid type: floating point `1000.0`, expected u32"},
      {"id beyond 64 bits", R"({"generation":"g","node_id":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u32"},
      {"id a string", R"({"generation":"g","node_id":"7"})",
       "invalid type: string \"7\", expected u32"},
      {"id null", R"({"generation":"g","node_id":null})", "invalid type: null, expected u32"},
      {"generation a number", R"({"generation":1,"node_id":1})",
       "invalid type: integer `1`, expected a string"},
      {"no id", R"({"generation":"g"})", "missing field `node_id`"},
      {"empty object", "{}", "missing field `generation`"},
      {"id twice", R"({"generation":"g","node_id":1,"node_id":1})", "duplicate field `node_id`"},
      {"one element", R"(["g"])", "invalid length 1, expected struct NodeHandle with 2 elements"},
      {"three elements", R"(["g",7,8])", "invalid length 3, expected 2 elements in sequence"},
      {"a string", R"("g")", "invalid type: string \"g\", expected struct NodeHandle"},
      {"null", "null", "invalid type: null, expected struct NodeHandle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handle = deserialize_node_handle_from_content(content_of(c.text));
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error().text(), c.message);
  }
}

TEST(NodeHandleReader, ReadsListsOfNodeAndRelationHandles) {
  auto nodes = deserialize_node_handle_list_from_content(
      content_of(R"([{"generation":"g","node_id":1},["h",2]])"));
  ASSERT_TRUE(nodes.has_value());
  EXPECT_EQ(*nodes, (std::vector<visual::NodeHandle>{{"g", 1}, {"h", 2}}));

  // The first relation gives its keys out of order and mixes both handle forms; the second is an
  // array in the order generation, edge id, source, target.
  auto relations = deserialize_relation_handle_list_from_content(content_of(
      R"([{"target":["g",2],"edge_id":9,"source":{"generation":"g","node_id":1},"generation":"g"},)"
      R"(["g",10,["g",2],["g",3]]])"));
  ASSERT_TRUE(relations.has_value()) << relations.error().text();
  EXPECT_EQ(*relations, (std::vector<visual::RelationHandle>{{"g", 9, {"g", 1}, {"g", 2}},
                                                             {"g", 10, {"g", 2}, {"g", 3}}}));
  // An empty list is a success, not a missing value.
  auto empty = deserialize_relation_handle_list_from_content(content_of("[]"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(NodeHandleReader, RefusesListsAndRelations) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // One bad element refuses the whole list, even after a good one as in `second element fails`. A
  // repeated key is reported before absent ones: `edge id twice` also has no generation. Arrays
  // that are too short or too long differ in wording: three elements name the record and its 4
  // elements, five give only the expected count.
  const Case cases[] = {
      {"relations not a list", "{}", "invalid type: map, expected a sequence"},
      {"relations null", "null", "invalid type: null, expected a sequence"},
      {"target null", R"([{"generation":"g","edge_id":1,"source":["g",1],"target":null}])",
       "invalid type: null, expected struct NodeHandle"},
      {"no edge id nor target", R"([{"generation":"g","source":["g",1]}])",
       "missing field `edge_id`"},
      {"no source", R"([{"generation":"g","edge_id":1,"target":["g",1]}])",
       "missing field `source`"},
      {"edge id twice", R"([{"edge_id":1,"edge_id":1}])", "duplicate field `edge_id`"},
      {"second element fails", R"([["g",1,["g",1],["g",2]],["g",1,["g",1]]])",
       "invalid length 3, expected struct RelationHandle with 4 elements"},
      {"five elements", R"([["g",1,["g",1],["g",2],0]])",
       "invalid length 5, expected 4 elements in sequence"},
      {"relation a number", "[5]", "invalid type: integer `5`, expected struct RelationHandle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto relations = deserialize_relation_handle_list_from_content(content_of(c.text));
    ASSERT_FALSE(relations.has_value());
    EXPECT_EQ(relations.error().text(), c.message);
  }
  auto nodes = deserialize_node_handle_list_from_content(content_of(R"("g")"));
  ASSERT_FALSE(nodes.has_value());
  EXPECT_EQ(nodes.error().text(), "invalid type: string \"g\", expected a sequence");
}

// Known keys are numbered by their place in the array form. 4, one past the last, stands for other
// names, including one that differs only in case.
TEST(NodeHandleReader, NumbersRelationKeys) {
  EXPECT_EQ(visit_relation_arg_field("generation"), 0u);
  EXPECT_EQ(visit_relation_arg_field("edge_id"), 1u);
  EXPECT_EQ(visit_relation_arg_field("source"), 2u);
  EXPECT_EQ(visit_relation_arg_field("target"), 3u);
  EXPECT_EQ(visit_relation_arg_field("Target"), 4u);
  EXPECT_EQ(visit_relation_arg_field(""), 4u);
}

}  // namespace
}  // namespace node_handle_reader_tests
}  // namespace tarnel::server
