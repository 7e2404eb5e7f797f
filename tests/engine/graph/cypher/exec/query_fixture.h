#pragma once
// An executor over the scan fixture graph (scan_test_graph.h: Person and City nodes 0 to 4), with
// parsed expressions and conditions, for the tests of functions, folding and filters.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher::query_test {

// The expression of "RETURN <text> AS v".
inline Expression parse_expression(const std::string& text) {
  auto query = tokenize_and_parse("RETURN " + text + " AS v");
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return Expression::Literal{Value::null()};
  return std::get<Clause::Return>(query->clauses.front().kind).clause.items.front().expression;
}

// The condition of "MATCH (n) WHERE <text> RETURN n".
inline Predicate parse_condition(const std::string& text) {
  auto query = tokenize_and_parse("MATCH (n) WHERE " + text + " RETURN n");
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return Predicate::IsNull{Expression::Literal{Value::null()}};
  const auto& match = std::get<Clause::Match>(query->clauses.front().kind).clause;
  if (match.where_clause) return match.where_clause->predicate;
  for (const Clause& clause : query->clauses) {
    if (const auto* where = clause.as<Clause::Where>()) return where->clause.predicate;
  }
  ADD_FAILURE() << "no condition in " << text;
  return Predicate::IsNull{Expression::Literal{Value::null()}};
}

// The message of an execution error, or the engine's text of any other error.
inline std::string error_text(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  return execution != nullptr ? execution->message : fmt_engine_error(error);
}

// The cells of every row of the query's result in display text (dates as %Y-%m-%d), joined by
// " | ", or "error: " and the error's message.
inline std::string query_cells(const DirGraph& graph, const std::string& query,
                               const QueryParams* params = nullptr) {
  ExecuteOptions options;
  options.parameters = params;
  const auto result = execute_read(graph, query, options);
  if (!result) return "error: " + error_text(result.error());
  std::string out;
  for (const auto& row : result->rows) {
    for (const Value& v : row) out += (out.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
  }
  return out;
}

// The rows of the query's result under `options` in display text (dates as %Y-%m-%d): cells joined
// by " | " within a row, rows by "; "; or "error: " and the error's message.
inline std::string query_rows(const DirGraph& graph, const std::string& query,
                              const ExecuteOptions& options = {}) {
  const auto result = execute_read(graph, query, options);
  if (!result) return "error: " + error_text(result.error());
  std::string out;
  for (const auto& row : result->rows) {
    if (!out.empty()) out += "; ";
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    out += line;
  }
  return out;
}

class QueryFixture {
 public:
  explicit QueryFixture(scan_test::Backend backend = scan_test::Backend::Memory)
      : graph_(scan_test::make_graph(backend, dir_)) {
    executor_ = new_cypher_executor(*graph_, params, Deadline::none());
  }

  // The debug text of the value, or "error: " and the error's message.
  std::string eval(const std::string& text, const ResultRow& row = {}) const {
    const EvalResult result = evaluate_expression(*executor_, parse_expression(text), row);
    if (result) return debug_string(*result);
    return "error: " + error_text(result.error());
  }

  DirGraph& graph() { return *graph_; }
  CypherExecutor& executor() { return *executor_; }
  const CypherExecutor& executor() const { return *executor_; }

  // Read by the executor at every evaluation; may change between them.
  QueryParams params;

 private:
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  std::unique_ptr<CypherExecutor> executor_;
};

}  // namespace tarnel::engine::cypher::query_test
