/*
 * Reads node handles and the relations built from them, and checks the values as well as the
 * refusals. A handle can come from buffered content or from a value tree, and its refusal table
 * holds one message for each because the two sometimes report the same bad text differently.
 * Relations are read from content only and contain two handles, so a handle's refusal surfaces
 * through the relation reader.
 */
#include "visual-cli/mcp/handle_arg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace handle_arg_tests {
namespace {

namespace json = engine::json;

TEST(HandleArg, ReadsFromContentAndFromValueTrees) {
  // Both texts give the same handle. The object has its keys in reverse order plus an unknown one,
  // while the array depends on position: generation first, then node_id.
  for (const std::string text : {R"({"node_id":7,"generation":"g","x":[1]})", R"(["g",7])"}) {
    SCOPED_TRACE(text);
    auto content = json::parse_content(text);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(deserialize_handle_arg_from_content(*content), (HandleArg{"g", 7}));
    auto tree = json::parse_value(text);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(deserialize_handle_arg_from_value(*tree), (HandleArg{"g", 7}));
  }
}

// Runs each bad text through both readers and holds each one to its own message.
TEST(HandleArg, RefusesByInputKind) {
  struct Case {
    std::string name;
    std::string text;
    std::string content_message;
    std::string value_message;
  };
  // The forms part ways in two rows. Three elements get a different wording from each reader. For
  // `{"node_id":-1,"generation":false}` content works in document order and stops at -1, while the
  // tree reader gets to generation first and complains about false. An id of 7.0 is refused
  // although it is a whole number, because it was written as floating point.
  const Case cases[] = {
      {"three elements", R"(["g",7,8])", "invalid length 3, expected 2 elements in sequence",
       "invalid length 3, expected fewer elements in array"},
      {"one element", R"(["g"])", "invalid length 1, expected struct HandleArg with 2 elements",
       "invalid length 1, expected struct HandleArg with 2 elements"},
      {"not a record", "true", "invalid type: boolean `true`, expected struct HandleArg",
       "invalid type: boolean `true`, expected struct HandleArg"},
      {"id too large", R"({"generation":"g","node_id":4294967296})",
       "invalid value: integer `4294967296`, expected u32",
       "invalid value: integer `4294967296`, expected u32"},
      {"id with a fraction", R"({"generation":"g","node_id":7.0})",
       "invalid type: floating point `7.0`, expected u32",
       "invalid type: floating point `7.0`, expected u32"},
      {"generation is read before node_id in a tree", R"({"node_id":-1,"generation":false})",
       "invalid value: integer `-1`, expected u32",
       "invalid type: boolean `false`, expected a string"},
      {"no id", R"({"generation":"g"})", "missing field `node_id`", "missing field `node_id`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto from_content = deserialize_handle_arg_from_content(*content);
    ASSERT_FALSE(from_content.has_value());
    EXPECT_EQ(from_content.error().text(), c.content_message);
    auto tree = json::parse_value(c.text);
    ASSERT_TRUE(tree.has_value());
    auto from_value = deserialize_handle_arg_from_value(*tree);
    ASSERT_FALSE(from_value.has_value());
    EXPECT_EQ(from_value.error().text(), c.value_message);
  }
  // A repeated key is refused even when both values agree, here 1 and 1. This case stands apart
  // from the table because it is checked for content alone.
  auto content = json::parse_content(R"({"generation":"g","node_id":1,"node_id":1})");
  ASSERT_TRUE(content.has_value());
  auto twice = deserialize_handle_arg_from_content(*content);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().text(), "duplicate field `node_id`");
}

TEST(RelationArg, ReadsAndRefuses) {
  // The outer record is an object and its handles are arrays, so each level picks its form on its
  // own.
  auto ok =
      json::parse_content(R"({"generation":"g","edge_id":3,"source":["g",1],"target":["g",2]})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(deserialize_relation_arg_from_content(*ok),
            (RelationArg{"g", 3, HandleArg{"g", 1}, HandleArg{"g", 2}}));
  struct Case {
    std::string text;
    std::string message;
  };
  // When several fields are missing the first in order is named: the first row lacks both
  // `edge_id` and `target` and reports `edge_id`. A null target does not count as missing; it goes
  // to the handle reader, whose message comes back unchanged.
  const Case cases[] = {
      {R"({"generation":"g","source":["g",1]})", "missing field `edge_id`"},
      {R"({"generation":"g","edge_id":3,"source":["g",1],"target":null})",
       "invalid type: null, expected struct HandleArg"},
      {R"(["g",3,["g",1]])", "invalid length 3, expected struct RelationArg with 4 elements"},
      {"1", "invalid type: integer `1`, expected struct RelationArg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto relation = deserialize_relation_arg_from_content(*content);
    ASSERT_FALSE(relation.has_value());
    EXPECT_EQ(relation.error().text(), c.message);
  }
}

}  // namespace
}  // namespace handle_arg_tests
}  // namespace tarnel::server
