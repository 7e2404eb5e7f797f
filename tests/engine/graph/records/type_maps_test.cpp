/*
 * Checks the JSON decoding of ConnectionTypeInfo and of the metadata maps that hold node types,
 * connection types and aliases. The connection record accepts older shapes, with single endpoints
 * or endpoint lists and as an object or an array, and the tests compare the resulting sets and
 * property map. Refusals are compared as exact text, so a reworded message fails here. The last
 * test runs one bad input through three input kinds to show which part of the message depends on
 * the source.
 */
#include "engine/graph/records/type_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace type_maps_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;
using Names = std::unordered_set<std::string>;

TEST(ConnectionTypeInfo, ConvertsLegacyForms) {
  struct Case {
    const char* name;
    const char* input;
    Names sources;
    Names targets;
    StringMap properties;
  };
  // Single and plural keys feed the same set, and the plural one wins whenever it is an array,
  // even an empty one: source_type "X" with source_types [] gives no sources. In array form the
  // first two positions are the single source and target, the third is the source list and the
  // fifth the property map. A null endpoint counts as absent.
  const std::vector<Case> cases = {
      {"single endpoints",
       R"({"source_type": "Person", "target_type": "City"})",
       {"Person"},
       {"City"},
       {}},
      {"source set collapses, target empty",
       R"({"source_types": ["A", "B", "A"]})",
       {"A", "B"},
       {},
       {}},
      {"empty array wins over single", R"({"source_type": "X", "source_types": []})", {}, {}, {}},
      {"null single", R"({"source_type": null})", {}, {}, {}},
      {"empty object", "{}", {}, {}, {}},
      {"array of two", R"(["Person", "City"])", {"Person"}, {"City"}, {}},
      {"array of five", R"([null, null, ["A"], null, {"w": "int"}])", {"A"}, {}, {{"w", "int"}}},
      {"empty property map", R"({"property_types": {}})", {}, {}, {}},
      {"unknown key skipped",
       R"({"other": {"deep": [1, {"x": null}]}, "target_type": "T"})",
       {},
       {"T"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = json::decode_text<ConnectionTypeInfo>(c.input);
    // The assertion guards the dereferences below; a failing row ends the whole test, so later
    // rows are not tried.
    ASSERT_TRUE(info.has_value()) << info.error().text();
    EXPECT_EQ(info->source_types, c.sources);
    EXPECT_EQ(info->target_types, c.targets);
    EXPECT_EQ(info->property_types, c.properties);
  }
}

TEST(ConnectionTypeInfo, RefusesWithLegacyTexts) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // Two elements are enough, as the table above shows, but one is not, and the message still
  // speaks of 5. A null source_type counts as seen, so a second one is a duplicate. Null is
  // refused for the property map, unlike for the endpoints. The value of an unknown key is skipped
  // but still parsed, so [1,,2] fails.
  const std::vector<Case> cases = {
      {"one element", R"(["Person"])", "invalid length 1, expected struct Legacy with 5 elements"},
      {"empty array", "[]", "invalid length 0, expected struct Legacy with 5 elements"},
      {"six elements", R"([null, null, null, null, {}, 1])", "trailing characters"},
      {"null property map", R"({"property_types": null})", "invalid type: null, expected a map"},
      {"duplicate after null", R"({"source_type": null, "source_type": "A"})",
       "duplicate field `source_type`"},
      {"string", R"("Person")", "invalid type: string \"Person\", expected struct Legacy"},
      {"number source", R"({"source_type": 3})", "invalid type: integer `3`, expected a string"},
      {"source set of numbers", R"({"source_types": [1]})",
       "invalid type: integer `1`, expected a string"},
      {"malformed skipped value", R"({"other": [1,,2]})", "expected value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<ConnectionTypeInfo>(c.input), c.expected);
  }
}

TEST(TypeMetadataMaps, DecodeTheFileMetadataFields) {
  json::TextSource node_in(R"({"Person": {"name": "string"}, "City": {}})");
  auto nodes = decode_node_type_metadata(node_in);
  ASSERT_TRUE(nodes.has_value()) << nodes.error().text();
  EXPECT_EQ(nodes->at("Person").at("name"), "string");
  // A type with no properties keeps its entry, with an empty map, rather than being dropped.
  EXPECT_TRUE(nodes->at("City").empty());
  EXPECT_EQ(message_of<NodeTypeMetadata>(R"({"Person": []})"),
            "invalid type: sequence, expected a map");

  // The later KNOWS replaces the earlier one outright. If the two were merged, Person would remain
  // among the sources; instead the sources end up empty.
  json::TextSource conn_in(R"({"KNOWS": ["Person", "Person"], "KNOWS": {"target_type": "City"}})");
  auto conns = decode_connection_type_metadata(conn_in);
  ASSERT_TRUE(conns.has_value()) << conns.error().text();
  ASSERT_EQ(conns->size(), 1u);
  EXPECT_EQ(conns->at("KNOWS").target_types, Names{"City"});
  EXPECT_TRUE(conns->at("KNOWS").source_types.empty());

  // Plain string maps follow the same rule: the later alias wins.
  json::TextSource alias_in(R"({"Person": "pid", "Person": "person_id"})");
  auto aliases = decode_string_map(alias_in);
  ASSERT_TRUE(aliases.has_value());
  EXPECT_EQ(aliases->at("Person"), "person_id");
  EXPECT_EQ(message_of<StringMap>(R"({"Person": 1})"),
            "invalid type: integer `1`, expected a string");
}

TEST(ConnectionTypeInfo, ShortArrayTextsDifferByInputKindOnlyInPosition) {
  struct Case {
    Input input;
    std::string expected;
  };
  // Only text input has a position to report. The input has ten characters, so column 10 is its
  // closing bracket. The content and value tree inputs give the same message without that suffix.
  const std::vector<Case> cases = {
      {Input::Text, "invalid length 1, expected struct Legacy with 5 elements at line 1 column 10"},
      {Input::Content, "invalid length 1, expected struct Legacy with 5 elements"},
      {Input::ValueTree, "invalid length 1, expected struct Legacy with 5 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::input_name(c.input));
    EXPECT_EQ(error_text_of<ConnectionTypeInfo>(R"(["Person"])", c.input), c.expected);
  }
}

}  // namespace
}  // namespace type_maps_tests
}  // namespace tarnel::engine::records
