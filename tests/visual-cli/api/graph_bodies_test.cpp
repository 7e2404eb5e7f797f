// The GET bodies about the graph (meta-graph, session, describe) and the validate body, written in
// field order.
#include "visual-cli/api/graph_bodies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "visual-cli/api/body_fields.h"
#include "visual-core/core_version.h"

namespace tarnel::server {
namespace graph_bodies_tests {
namespace {

// Runs a writer callback against a compact JSON writer and returns the text it produced, so that
// each test compares the exact bytes, field order included.
template <class F>
std::string text_of(F&& write) {
  return json::write_compact(std::forward<F>(write));
}

// Empty lists are written as empty arrays, and the counts and bounds as zeros; no key is dropped
// for lack of content.
TEST(GraphBodies, MetaGraphWithoutTypes) {
  visual::TypeCatalogue empty;
  empty.meta.tier = visual::DetailTier::Summary;
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return write_meta_graph_json_response(w, empty); }),
      R"({"meta":{"protocol_version":10,"tier":"summary","stats":{"node_count":0,"edge_count":0,)"
      R"("node_type_count":0,"relationship_type_count":0,"core_type_count":0},"nodes":[],)"
      R"("edges":[],"node_bound":{"returned":0,"total":0,"truncated":false},)"
      R"("edge_bound":{"returned":0,"total":0,"truncated":false}},"points":[],"links":[]})");
}

TEST(GraphBodies, MetaGraphArraysAreF32) {
  visual::TypeCatalogue catalogue;
  catalogue.meta.nodes = {visual::MetaGraphNode{0, "A", 2, {"vec"}, false},
                          visual::MetaGraphNode{3, "B", 1, {}, true}};
  catalogue.meta.edges = {visual::MetaGraphEdge{0, 3, "R", 4}};
  // These floats are written in their own shortest form, so 0.1f gives 0.1 here, whereas the reply
  // trees widen it to double first. NaN becomes null.
  catalogue.points = {1.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f, -2.0f};
  catalogue.links = {0.0f, 3.0f};
  const std::string text =
      text_of([&](json::JsonWriter& w) { return write_meta_graph_json_response(w, catalogue); });
  // Checks the end of the body, so points and links must be the last two fields, in that order.
  EXPECT_TRUE(text.ends_with(R"("points":[1.5,null,0.1,-2.0],"links":[0.0,3.0]})")) << text;
  // The slots are 0 and 3, with a gap, so the edge's target of 3 shows that edges name slots and
  // not positions in the node list, where the second node has index 1.
  EXPECT_NE(text.find(R"("nodes":[{"slot":0,"name":"A","count":2,"capabilities":["vec"],)"
                      R"("supporting":false},{"slot":3,"name":"B","count":1,"capabilities":[],)"
                      R"("supporting":true}],"edges":[{"source_slot":0,"target_slot":3,)"
                      R"("name":"R","count":4}])"),
            std::string::npos)
      << text;
}

TEST(GraphBodies, TierTexts) {
  struct Case {
    std::string name;
    visual::DetailTier tier;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"0", visual::DetailTier::Full, R"({"tier":"full"})"},
      {"1", visual::DetailTier::Compact, R"({"tier":"compact"})"},
      {"2", visual::DetailTier::TopTypes, R"({"tier":"top-types"})"},
      {"3", visual::DetailTier::Summary, R"({"tier":"summary"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tier writer adds a single field and opens no object itself, so the braces are written
    // around it here.
    EXPECT_EQ(text_of([&](json::JsonWriter& w) -> json::WriteStatus {
                TARNEL_TRY_VOID(w.begin_object());
                TARNEL_TRY_VOID(write_detail_tier_json_response(w, c.tier));
                return w.end_object();
              }),
              c.expected);
  }
}

TEST(GraphBodies, SessionBodyHasItsElevenKeys) {
  // The tier is left at its default, which the expected text shows as full.
  visual::SessionInfo info;
  info.generation = "g";
  // The expected text spells the version out and does not read this constant, so a change of the
  // constant has to be made there too.
  info.core_version = visual::kCoreVersion;
  info.graph = "demo";
  info.slot_count = 4;
  info.tombstone_count = 1;
  info.max_expansion_nodes = 5000;
  info.max_query_rows = 5000;
  // The largest 32-bit value must come out as 4294967295, which would not survive a signed 32-bit
  // conversion.
  info.query_timeout_secs = std::numeric_limits<std::uint32_t>::max();
  // In order: nodes, edges, node types, relationship types and core types. The node type and core
  // type counts are both 2, so the text would not reveal those two being swapped.
  info.stats = visual::MetaGraphStats{9, 8, 2, 1, 2};
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return write_session_json_response(w, info); }),
            R"({"generation":"g","protocol_version":10,"core_version":"0.1.12","graph":"demo",)"
            R"("tier":"full","slot_count":4,"tombstone_count":1,"max_expansion_nodes":5000,)"
            R"("max_query_rows":5000,"query_timeout_secs":4294967295,"stats":{"node_count":9,)"
            R"("edge_count":8,"node_type_count":2,"relationship_type_count":1,)"
            R"("core_type_count":2}})");
}

TEST(GraphBodies, DescribeWritesTheSchemaSorted) {
  // The keys are out of order at the top level, in a nested object and in an object inside an
  // array, so the sorting must reach every depth. The fields around the schema keep their fixed
  // order, with protocol_version first.
  auto schema = json::parse_value(R"({"z":{"b":1,"a":[{"y":2,"x":3}]},"a":null})");
  // The parsed schema is dereferenced just below, so a failed parse must end the test here.
  ASSERT_TRUE(schema.has_value());
  const DescribeResponse response{10, visual::DetailTier::Compact, 17, *schema};
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return write_describe_json_response(w, response); }),
            R"({"protocol_version":10,"tier":"compact","core_type_count":17,)"
            R"("schema":{"a":null,"z":{"a":[{"x":3,"y":2}],"b":1}}})");
}

TEST(GraphBodies, ValidateBody) {
  struct Case {
    std::string name;
    visual::ValidateResponse response;
    std::string expected;
  };
  // The first row relies on the default response, which already carries protocol version 10. A
  // finding without a position still writes line and col, both as null.
  const std::vector<Case> cases = {
      {"no findings", {}, R"({"protocol_version":10,"diagnostics":[]})"},
      {"finding without position",
       {10,
        {visual::Diagnostic{visual::DiagnosticSeverity::Warning, "w", std::nullopt, std::nullopt}}},
       R"({"protocol_version":10,"diagnostics":[{"severity":"warning","message":"w",)"
       R"("line":null,"col":null}]})"},
      {"syntax error with position",
       {10, {visual::Diagnostic{visual::DiagnosticSeverity::Error, "bad", 2, 7}}},
       R"({"protocol_version":10,"diagnostics":[{"severity":"error","message":"bad",)"
       R"("line":2,"col":7}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        text_of([&](json::JsonWriter& w) { return write_validate_json_response(w, c.response); }),
        c.expected);
  }
}

TEST(GraphBodies, FieldWriters) {
  // The second name contains a quote, so the list writer has to escape its items.
  const std::vector<std::string> names = {"a", "b\"c"};
  // The fields come out in call order, capabilities first and links last; these writers do not
  // sort. Each one adds a comma only where needed and leaves the object open for the next, so the
  // closing call comes at the end.
  EXPECT_EQ(text_of([&](json::JsonWriter& w) -> json::WriteStatus {
              TARNEL_TRY_VOID(w.begin_object());
              TARNEL_TRY_VOID(write_string_list_field_json_response(w, "capabilities", names));
              TARNEL_TRY_VOID(write_string_field_json_response(w, "graph", "g"));
              TARNEL_TRY_VOID(write_optional_u32_field_json_response(w, "line", 3));
              // An absent number is written as null, so the key stays in the body.
              TARNEL_TRY_VOID(write_optional_u32_field_json_response(w, "col", std::nullopt));
              // An empty float list gives an empty array.
              TARNEL_TRY_VOID(write_f32_list_field_json_response(w, "links", {}));
              return w.end_object();
            }),
            R"({"capabilities":["a","b\"c"],"graph":"g","line":3,"col":null,"links":[]})");
}

}  // namespace
}  // namespace graph_bodies_tests
}  // namespace tarnel::server
