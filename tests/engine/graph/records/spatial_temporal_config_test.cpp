/*
 * Checks decoding of spatial and temporal configurations, first as single records and then as maps
 * keyed by type name. A spatial configuration has a default for each field, so empty input of
 * either form is valid. The map tests cover a difference in shape: edge types map to a list of
 * temporal configurations, while node types map to just one. Repeated names keep the last value,
 * and the final table shows the messages given when one shape is used in place of the other.
 */
#include "engine/graph/records/spatial_temporal_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace spatial_temporal_config_tests {
namespace {

using testing::message_of;

TEST(SpatialConfig, DecodesBothForms) {
  struct Case {
    const char* name;
    const char* input;
    SpatialConfig expected;
  };
  // The array order is location, geometry, points, shapes. Location is itself a pair, so an array
  // giving only the location has two opening brackets. Null leaves location or geometry absent,
  // and a repeated point name keeps the later pair, so "home" ends as "a", "b".
  const std::vector<Case> cases = {
      {"empty object", "{}", {}},
      {"empty array", "[]", {}},
      {"location and null geometry",
       R"({"location": ["lat", "lon"], "geometry": null})",
       {TextPair{"lat", "lon"}, std::nullopt, {}, {}}},
      {"array with the pair",
       R"([["lat", "lon"]])",
       {TextPair{"lat", "lon"}, std::nullopt, {}, {}}},
      {"extra key",
       R"({"zzz": [{"a": [null, 1.5e3]}], "geometry": "wkt"})",
       {std::nullopt, "wkt", {}, {}}},
      {"points and shapes",
       R"([null, "g", {"home": ["hl", "hn"], "home": ["a", "b"]}, {"area": "poly"}])",
       {std::nullopt, "g", {{"home", {"a", "b"}}}, {{"area", "poly"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = json::decode_text<SpatialConfig>(c.input);
    ASSERT_TRUE(config.has_value()) << config.error().text();
    EXPECT_EQ(*config, c.expected);
  }
}

TEST(SpatialConfig, Refusals) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // Null still counts as an occurrence of the field, so "geometry": null followed by "geometry":
  // "g" is a duplicate. Unlike location and geometry, shapes does not accept null; it must be left
  // out or be a map. Pairs inside points follow the same two-string rule as location.
  const std::vector<Case> cases = {
      {"short location", R"({"location": ["lat"]})",
       "invalid length 1, expected a tuple of size 2"},
      {"string location", R"({"location": "lat"})",
       "invalid type: string \"lat\", expected a tuple of size 2"},
      {"geometry twice after null", R"({"geometry": null, "geometry": "g"})",
       "duplicate field `geometry`"},
      {"five elements", "[null, null, {}, {}, 1]", "trailing characters"},
      {"a number", "7", "invalid type: integer `7`, expected struct SpatialConfig"},
      {"point of a number", R"({"points": {"p": ["a", 2]}})",
       "invalid type: integer `2`, expected a string"},
      {"point of three", R"({"points": {"p": ["a", "b", "c"]}})", "trailing characters"},
      {"shapes null", R"({"shapes": null})", "invalid type: null, expected a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<SpatialConfig>(c.input), c.expected);
  }
}

TEST(ConfigMaps, DecodeTheirMembers) {
  // Three members give two entries. The second "City" replaces the empty first one, and its outer
  // brackets are the record while the inner ones are the location pair.
  json::TextSource spatial_in(R"({"City": {}, "City": [["y", "x"]], "Road": []})");
  auto spatial = decode_spatial_configs(spatial_in);
  ASSERT_TRUE(spatial.has_value()) << spatial.error().text();
  EXPECT_EQ(spatial->size(), 2u);
  EXPECT_EQ(spatial->at("City").location, (TextPair{"y", "x"}));

  // The list under KNOWS mixes both record forms, which decode to equal values. An empty list
  // keeps its key, so LIKES is present with no configurations.
  json::TextSource edge_in(
      R"({"KNOWS": [["a", "b"], {"valid_from": "a", "valid_to": "b"}], "LIKES": []})");
  auto edges = decode_temporal_edge_configs(edge_in);
  ASSERT_TRUE(edges.has_value()) << edges.error().text();
  EXPECT_EQ(edges->at("KNOWS"), (std::vector<TemporalConfig>{{"a", "b"}, {"a", "b"}}));
  EXPECT_TRUE(edges->at("LIKES").empty());

  // A node type holds one configuration, so here the brackets are the record's array form and not
  // a list. The later object replaces the earlier array.
  json::TextSource node_in(
      R"({"Person": ["from", "to"], "Person": {"valid_from": "f", "valid_to": "t"}})");
  auto nodes = decode_temporal_node_configs(node_in);
  ASSERT_TRUE(nodes.has_value()) << nodes.error().text();
  EXPECT_EQ(nodes->at("Person"), (TemporalConfig{"f", "t"}));

  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  // Each row decodes into a different type, so the message is computed while the table is built
  // and the loop only compares strings. In the node row the outer array is taken as the record
  // itself, whose first element should be the valid_from string. That is why the message complains
  // of a map where a string was expected and does not mention a list.
  const std::vector<Case> cases = {
      {"edge config as one object",
       message_of<TemporalEdgeConfigs>(R"({"K": {"valid_from": "a", "valid_to": "b"}})"),
       "invalid type: map, expected a sequence"},
      {"node config as list of objects",
       message_of<TemporalNodeConfigs>(R"({"P": [{"valid_from": "a", "valid_to": "b"}]})"),
       "invalid type: map, expected a string"},
      {"spatial map null", message_of<SpatialConfigs>("null"),
       "invalid type: null, expected a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
}

}  // namespace
}  // namespace spatial_temporal_config_tests
}  // namespace tarnel::engine::records
