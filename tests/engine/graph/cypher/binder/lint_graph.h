#pragma once
// The graph the lint and schema-check tests run on, and the helpers that run queries on it through
// the read entry. The graph: two Person nodes and a Company, each Person
// WORKS_AT the Company. Person's metadata lists name and age, age is declared INTEGER, and
// WORKS_AT runs Person → Company. Node 0 also carries the secondary label Employee.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/lint.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::lint_testing {

inline constexpr char kNodeTypeMetadata[] =
    R"("node_type_metadata":{"Person":{"name":"string","age":"int64"},)"
    R"("Company":{"name":"string","founded":"int64"}})";
inline constexpr char kConnectionTypeMetadata[] =
    R"("connection_type_metadata":{"WORKS_AT":{"source_types":["Person"],)"
    R"("target_types":["Company"],"property_types":{}}})";
inline constexpr char kDeclaredAge[] =
    R"("ddl_property_type_constraints":{"Person":{"age":"Integer"}})";

// The graph with the given metadata members (the three above by default).
inline std::shared_ptr<DirGraph> lint_graph(std::vector<std::string> metadata = {
                                                kNodeTypeMetadata, kConnectionTypeMetadata,
                                                kDeclaredAge}) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(1),
                              Value::string("Ann"),
                              "Person",
                              {{"name", Value::string("Ann")}, {"age", Value::int64(41)}}});
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(2),
                              Value::string("Bob"),
                              "Person",
                              {{"name", Value::string("Bob")}, {"age", Value::int64(30)}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(3), Value::string("Acme"), "Company", {{"name", Value::string("Acme")}}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "WORKS_AT", {}});
  g.secondary_labels = fixtures::secondary_labels_payload({{"Employee", {0}}});
  g.extra_metadata = std::move(metadata);
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// What one call of the read entry showed: the result's warnings (or the error text) and the
// lines it wrote to standard error.
struct Outcome {
  std::optional<std::vector<std::string>> warnings;
  std::string error;
  std::string stderr_text;
};

inline Outcome read_query(const DirGraph& graph, const std::string& text,
                          const QueryParams* params = nullptr) {
  ExecuteOptions options;
  options.parameters = params;
  ::testing::internal::CaptureStderr();
  auto result = execute_read(graph, text, options);
  Outcome out;
  out.stderr_text = ::testing::internal::GetCapturedStderr();
  if (result) {
    out.warnings = result->stats ? result->stats->warnings : std::vector<std::string>{};
  } else {
    out.error = fmt_engine_error(result.error());
  }
  return out;
}

inline std::string stderr_lines(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& w : warnings) text += "warning: " + w + "\n";
  return text;
}

inline bool cached(const DirGraph& g, std::string_view text) {
  const PlanCacheKey key{g.graph_number, g.generation, g.schema_locked, false,
                         hash_query_text(text)};
  return process_plan_cache().lookup(key, text).has_value();
}

inline std::vector<std::string> lint_lines(const DirGraph& graph, std::string_view text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text << ": " << (query ? "" : fmt_engine_error(query.error()));
  if (!query) return {};
  return lint_query_only(*query, graph);
}

struct Case {
  std::string name;
  std::string query;
  std::vector<std::string> expected;
};

inline void expect_warnings(const DirGraph& graph, const std::vector<Case>& cases,
                            const QueryParams* params = nullptr) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = read_query(graph, c.query, params);
    ASSERT_TRUE(r.warnings.has_value()) << r.error;
    EXPECT_EQ(*r.warnings, c.expected);
    EXPECT_EQ(r.stderr_text, stderr_lines(c.expected));
  }
}

}  // namespace tarnel::engine::cypher::lint_testing
