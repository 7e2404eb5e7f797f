// The schema document of the describe route, over real graph files.
#include "visual-cli/api/introspection_json.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/server/fixture_graphs.h"

namespace tarnel::server {
namespace introspection_json_tests {
namespace {

namespace json = engine::json;

// Opens the bytes as a session and renders the schema of its store as JSON text. A failed step
// records a test failure and returns an empty string, so the caller's comparison fails too instead
// of dereferencing an empty result.
std::string schema_text(const std::string& bytes) {
  auto session = visual::session_open_bytes(fixtures::byte_span(bytes), "g.trn", std::nullopt, 30);
  EXPECT_TRUE(session.has_value());
  if (!session) return {};
  auto schema = introspection_to_json(*(*session)->store());
  EXPECT_TRUE(schema.has_value());
  return schema ? json::to_json_text(*schema) : std::string();
}

// The container file records no property or endpoint metadata: the types and counts come through.
TEST(IntrospectionJson, SmallGraph) {
  // Both lists come out ordered by type name. The totals agree with the per-type counts: 1 + 4 + 3
  // = 8 edges and 2 + 2 + 5 = 9 nodes.
  EXPECT_EQ(
      schema_text(fixture_graphs::small_graph_file()),
      R"({"connection_types":[)"
      R"({"count":1,"property_names":[],"source_types":[],"target_types":[],"type":"KNOWS"},)"
      R"({"count":4,"property_names":[],"source_types":[],"target_types":[],"type":"LIVES_IN"},)"
      R"({"count":3,"property_names":[],"source_types":[],"target_types":[],"type":"WORKS_AT"}],)"
      R"("edge_count":8,"indexes":[],"node_count":9,"node_types":[)"
      R"({"count":2,"properties":{},"type":"City"},)"
      R"({"count":2,"properties":{},"type":"Company"},)"
      R"({"count":5,"properties":{},"type":"Person"}]})");
}

TEST(IntrospectionJson, GraphWithoutTypes) {
  // An empty graph still writes all five keys, with zeros and empty arrays, so a client need not
  // test for missing members.
  EXPECT_EQ(
      schema_text(fixtures::write_container(fixtures::ContainerDescription{})),
      R"({"connection_types":[],"edge_count":0,"indexes":[],"node_count":0,"node_types":[]})");
}

}  // namespace
}  // namespace introspection_json_tests
}  // namespace tarnel::server
