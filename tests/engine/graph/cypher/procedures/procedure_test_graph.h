#pragma once
// A small graph for the procedure tests (Ann and Bob, Person; Acme, Company; both Persons
// WORKS_AT Acme), opened from a container whose metadata carries the given members, and a query
// helper that writes a result as compact text, or as one text per row.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::procedure_test {

inline std::shared_ptr<DirGraph> people_graph(std::vector<std::string> metadata = {}) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(1), Value::string("Ann"), "Person", {{"name", Value::string("Ann")}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(2), Value::string("Bob"), "Person", {{"name", Value::string("Bob")}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(3), Value::string("Acme"), "Company", {{"name", Value::string("Acme")}}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "WORKS_AT", {}});
  g.extra_metadata = std::move(metadata);
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

inline std::string message_of(const EngineError& error) {
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  if (const auto* e = error.as<EngineError::CypherTimeout>()) return e->message;
  return fmt_engine_error(error);
}

// The rows as "cell | cell" texts in result order, or "error: <message>"; with `exact_reals`,
// reals in their shortest exact form rather than their display text.
inline std::vector<std::string> rows_of(const DirGraph& graph, const std::string& text,
                                        const ExecuteOptions& options = {},
                                        bool exact_reals = false) {
  auto result = execute_read(graph, text, options);
  if (!result) return {"error: " + message_of(result.error())};
  std::vector<std::string> out;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) {
      const std::string cell = exact_reals && v.kind() == ValueKind::Float64
                                   ? fmt::format("{}", v.as_float64())
                                   : format_value(v, kTimestampFormatSeconds);
      line += (line.empty() ? "" : " | ") + cell;
    }
    out.push_back(line);
  }
  return out;
}

// The query, run with a deadline already past, gives its error and no row.
inline void expect_stopped_at_deadline(const DirGraph& graph, const std::string& text) {
  ExecuteOptions options;
  options.deadline = Deadline::after_ms(0);
  const std::vector<std::string> rows = rows_of(graph, text, options);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.front().starts_with("error: ")) << rows.front();
}

// One row of a query table: the query and the rows `rows_of` must give.
struct QueryCase {
  const char* name;
  std::string query;
  std::vector<std::string> expected;
};

inline void run_cases(const DirGraph& graph, std::span<const QueryCase> cases) {
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(graph, c.query), c.expected);
  }
}

// "col, col: [cell, cell] [cell, cell]" with cells in their display text, or "error: <message>".
inline std::string run(const DirGraph& graph, const std::string& text) {
  auto result = execute_read(graph, text, {});
  if (!result) return "error: " + message_of(result.error());
  std::string out;
  for (std::size_t i = 0; i < result->columns.size(); ++i) {
    out += (i == 0 ? "" : ", ") + result->columns[i];
  }
  out += ":";
  for (const auto& row : result->rows) {
    out += " [";
    for (std::size_t i = 0; i < row.size(); ++i) {
      out += (i == 0 ? "" : ", ") + format_value(row[i], kTimestampFormatSeconds);
    }
    out += "]";
  }
  return out;
}

}  // namespace tarnel::engine::cypher::procedure_test
