#include "visual-core/query/query_validate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::visual {
namespace query_validate_tests {
namespace {

using engine::Value;

// Two Person nodes with a name, one KNOWS edge.
const engine::DirGraph& validate_graph() {
  static const std::shared_ptr<engine::DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(1), Value::string("Ann"), "Person", {{"name", Value::string("Ann")}}});
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(2), Value::string("Bo"), "Person", {{"name", Value::string("Bo")}}});
    g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
    auto loaded = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

std::string validate_json(std::string_view text) {
  const ValidateResponse response = query_validate(validate_graph(), text);
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_validate_response(w, response); });
}

TEST(QueryValidate, BlankTextsHaveNothingToSay) {
  for (const std::string text : {"", "   ", " \n\t ", "\u3000\u00a0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(validate_json(text), R"({"protocol_version":10,"diagnostics":[]})");
  }
}

TEST(QueryValidate, AWritingStatementGetsOneReadOnlyErrorAheadOfTheLint) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"create", "CREATE (n:Ghost {x: 1})"},
      {"set and delete", "MATCH (n:Person) SET n.x = 1 DELETE n"},
      {"merge", "MERGE (n:Person {name: 'Cy'}) RETURN n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValidateResponse response = query_validate(validate_graph(), c.text);
    ASSERT_FALSE(response.diagnostics.empty());
    EXPECT_EQ(response.diagnostics[0],
              (Diagnostic{DiagnosticSeverity::Error,
                          "this viewer runs queries read-only \u2014 the engine will refuse a "
                          "statement that writes",
                          std::nullopt, std::nullopt}));
    for (std::size_t i = 1; i < response.diagnostics.size(); ++i) {
      EXPECT_EQ(response.diagnostics[i].severity, DiagnosticSeverity::Warning);
      EXPECT_EQ(response.diagnostics[i].line, std::nullopt);
      EXPECT_EQ(response.diagnostics[i].col, std::nullopt);
    }
  }
  // The unknown type the statement matches is the lint's finding, after the read-only error.
  const ValidateResponse set = query_validate(validate_graph(), "MATCH (n:Ghost) SET n.x = 1");
  ASSERT_EQ(set.diagnostics.size(), 2u);
  EXPECT_EQ(set.diagnostics[0].severity, DiagnosticSeverity::Error);
  EXPECT_NE(set.diagnostics[1].message.find("Ghost"), std::string::npos)
      << set.diagnostics[1].message;
}

TEST(QueryValidate, ASyntaxErrorIsTheOnlyFindingWithItsPosition) {
  const ValidateResponse response = query_validate(validate_graph(), "MATCH (n:Ghost RETURN n");
  ASSERT_EQ(response.diagnostics.size(), 1u);
  const Diagnostic& d = response.diagnostics[0];
  EXPECT_EQ(d.severity, DiagnosticSeverity::Error);
  EXPECT_EQ(d.message.rfind("Cypher syntax error at line 1, col ", 0), 0u) << d.message;
  EXPECT_EQ(d.line, 1u);
  ASSERT_TRUE(d.col.has_value());
  EXPECT_NE(d.message.find("col " + std::to_string(*d.col) + ":"), std::string::npos);
  const std::string json = validate_json("MATCH (n:Ghost RETURN n");
  EXPECT_NE(json.find(R"("severity":"error")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("line":1,"col":)" + std::to_string(*d.col) + "}"), std::string::npos)
      << json;
}

TEST(QueryValidate, AReadQueryOnUnknownNamesGetsOnlyUnplacedWarnings) {
  const ValidateResponse response =
      query_validate(validate_graph(), "MATCH (n:Ghost) RETURN n.nothing");
  ASSERT_FALSE(response.diagnostics.empty());
  for (const Diagnostic& d : response.diagnostics) {
    EXPECT_EQ(d.severity, DiagnosticSeverity::Warning) << d.message;
    EXPECT_EQ(d.line, std::nullopt);
    EXPECT_EQ(d.col, std::nullopt);
  }
  EXPECT_NE(validate_json("MATCH (n:Ghost) RETURN n.nothing").find(R"("line":null,"col":null)"),
            std::string::npos);
  EXPECT_TRUE(
      query_validate(validate_graph(), "MATCH (n:Person) RETURN n.name").diagnostics.empty());
}

}  // namespace
}  // namespace query_validate_tests
}  // namespace tarnel::visual
