/*
 * Checks decoding of node and connection schema definitions and of the schema that holds both by
 * type name. Each record may be an object or an array, and the forms can be mixed between levels.
 * The tables separate fields that must be present from those that may be left out, and null from
 * an empty list. Accepted records are compared with hand-built values whose initializers follow
 * the same field order as the array form. Refusals are compared by message text without a
 * position.
 */
#include "engine/graph/records/schema_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace schema_definitions_tests {
namespace {

using testing::message_of;

TEST(NodeSchemaDefinition, DecodesBothForms) {
  using Groups = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    const char* input;
    NodeSchemaDefinition expected;
  };
  // The first three fields are required and the last four may be left out, so [[], [], {}] is
  // complete. Null means the same as absent, but an empty list does not: "unique": [] yields a
  // present, empty Groups, while null yields nullopt. Lists keep their order and repeats, as "n",
  // "n" and the group "a", "c" show.
  const std::vector<Case> cases = {
      {"required keys only",
       R"({"required_fields": [], "optional_fields": [], "field_types": {}})",
       {}},
      {"three elements complete", R"([[], [], {}])", {}},
      {"null unique is absent",
       R"([["a"], [], {}, null, null, null, null])",
       {{"a"}, {}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"empty unique is present",
       R"({"unique": [], "required_fields": [], "optional_fields": [], "field_types": {}})",
       {{}, {}, {}, std::nullopt, Groups{}, std::nullopt, std::nullopt}},
      {"groups in order",
       R"([["id"], ["n", "n"], {"id": "int"}, "id", [["b"], ["a", "c"]], "core", false])",
       {{"id"}, {"n", "n"}, {{"id", "int"}}, "id", Groups{{"b"}, {"a", "c"}}, "core", false}},
      {"null auto timestamp",
       R"({"auto_timestamp": null, "required_fields": [], "optional_fields": [],
           "field_types": {}, "extra": {"x": [1, {"y": null}]}})",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto def = json::decode_text<NodeSchemaDefinition>(c.input);
    ASSERT_TRUE(def.has_value()) << def.error().text();
    EXPECT_EQ(*def, c.expected);
  }
}

TEST(NodeSchemaDefinition, Refusals) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // Refusals depend on how far reading gets. A repeated required_fields is refused at the second
  // key, before the other missing fields are noticed. The value of an unknown key is not kept but
  // must still be valid JSON, so [1 2] fails. Key names are case-sensitive: Required_Fields is
  // skipped as unknown, and required_fields is then reported missing. A short array reports the
  // full count of 7, not the three elements it needs.
  const std::vector<Case> cases = {
      {"two lists", "[[], []]",
       "invalid length 2, expected struct NodeSchemaDefinition with 7 elements"},
      {"empty array", "[]",
       "invalid length 0, expected struct NodeSchemaDefinition with 7 elements"},
      {"eight elements", "[[], [], {}, null, null, null, null, 1]", "trailing characters"},
      {"string first", R"(["a", [], {}])", "invalid type: string \"a\", expected a sequence"},
      {"number auto timestamp",
       R"({"auto_timestamp": 1, "required_fields": [], "optional_fields": [], "field_types": {}})",
       "invalid type: integer `1`, expected a boolean"},
      {"required twice", R"({"required_fields": [], "required_fields": []})",
       "duplicate field `required_fields`"},
      {"malformed extra value",
       R"({"extra": [1 2], "required_fields": [], "optional_fields": [], "field_types": {}})",
       "expected `,` or `]`"},
      {"key differing in case",
       R"({"Required_Fields": [], "optional_fields": [], "field_types": {}})",
       "missing field `required_fields`"},
      {"missing field types", R"({"required_fields": [], "optional_fields": []})",
       "missing field `field_types`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<NodeSchemaDefinition>(c.input), c.expected);
  }
}

TEST(ConnectionSchemaDefinition, CardinalityIsOptionalOnlyInTheObject) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The object form may leave cardinality out, but an array cannot skip a position: null has to
  // hold the third place so that the two after it line up. Five elements are complete because only
  // the sixth may be dropped from the end. Four stop before the property types and are refused.
  const std::vector<Case> cases = {
      {"object without cardinality",
       R"({"source_type": "A", "target_type": "B", "required_properties": [],
           "property_types": {}})",
       "ok"},
      {"two strings", R"(["A", "B"])",
       "invalid length 2, expected struct ConnectionSchemaDefinition with 6 elements"},
      {"five elements complete", R"(["A", "B", null, [], {}])", "ok"},
      {"four elements", R"(["A", "B", "1:n", []])",
       "invalid length 4, expected struct ConnectionSchemaDefinition with 6 elements"},
      {"seven elements", R"(["A", "B", null, [], {}, true, 1])", "trailing characters"},
      {"missing source", R"({"target_type": "B", "required_properties": [], "property_types": {}})",
       "missing field `source_type`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<ConnectionSchemaDefinition>(c.input), c.expected);
  }
  auto def =
      json::decode_text<ConnectionSchemaDefinition>(R"(["A", "B", null, ["w"], {"w": "f"}])");
  ASSERT_TRUE(def.has_value());
  // Both nullopt values come from different causes: the third element was an explicit null, and
  // the sixth was not given at all.
  EXPECT_EQ(*def, (ConnectionSchemaDefinition{
                      "A", "B", std::nullopt, {"w"}, {{"w", "f"}}, std::nullopt}));
}

TEST(SchemaDefinition, BothMapsRequiredAndLaterTypeWins) {
  // The second "P" replaces the first definition as a whole. If the two were merged,
  // required_fields would hold "a" and "b" instead of only "b".
  auto schema = json::decode_text<SchemaDefinition>(
      R"({"node_schemas": {"P": [["a"], [], {}], "P": [["b"], [], {}]},
          "connection_schemas": {"K": ["P", "P", "1", [], {}]}})");
  ASSERT_TRUE(schema.has_value()) << schema.error().text();
  ASSERT_EQ(schema->node_schemas.size(), 1u);
  EXPECT_EQ(schema->node_schemas.at("P").required_fields, std::vector<std::string>{"b"});
  // Comparing an optional with a plain value is false when it is empty, so a missing cardinality
  // fails the check without being dereferenced.
  EXPECT_EQ(schema->connection_schemas.at("K").cardinality, "1");

  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // Both maps must be present, though either may be empty. In the array form the node schemas come
  // first. The repeated node_schemas row also lacks connection_schemas, but the duplicate is met
  // first and is the error reported.
  const std::vector<Case> cases = {
      {"array", "[{}, {}]", "ok"},
      {"one map", "[{}]", "invalid length 1, expected struct SchemaDefinition with 2 elements"},
      {"no connection schemas", R"({"node_schemas": {}})", "missing field `connection_schemas`"},
      {"node schemas twice", R"({"node_schemas": {}, "node_schemas": {}})",
       "duplicate field `node_schemas`"},
      {"unknown key", R"({"x": 1, "node_schemas": {}, "connection_schemas": {}})", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<SchemaDefinition>(c.input), c.expected);
  }
}

}  // namespace
}  // namespace schema_definitions_tests
}  // namespace tarnel::engine::records
