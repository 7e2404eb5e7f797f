#pragma once
// Shared pieces of the tests of the row-set operators (aggregation, ordering, windows): an
// executor over the small scan graph, expressions and clauses parsed from query text, rows that
// bind one projected value each, and compact renderings of results.
//
//   node 0 Person id 7 "Ada", 1 City id 7 "Paris", 2 Person id 8 "Bob", 3 Person id 9 "Alan",
//   4 City id 3 "Rome"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher::row_test {

// The first clause of `text` as a RETURN clause (WITH clauses are rebuilt as one).
inline ReturnClause parse_return(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return {};
  for (Clause& clause : query->clauses) {
    if (auto* ret = std::get_if<Clause::Return>(&clause.kind)) return ret->clause;
    if (auto* with = std::get_if<Clause::With>(&clause.kind)) {
      ReturnClause out;
      out.items = with->clause.items;
      out.distinct = with->clause.distinct;
      out.group_limit_hint = with->clause.group_limit_hint;
      return out;
    }
  }
  ADD_FAILURE() << "no RETURN or WITH in " << text;
  return {};
}

// The expression of "RETURN <text> AS v".
inline Expression parse_expression(const std::string& text) {
  ReturnClause clause = parse_return("RETURN " + text + " AS v");
  if (clause.items.empty()) return Expression::Literal{Value::null()};
  return clause.items.front().expression;
}

// Rows binding `name` to each value in turn.
inline std::vector<ResultRow> rows_of(const std::string& name, std::vector<Value> values) {
  std::vector<ResultRow> rows(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    bindings_insert_value(rows[i].projected, name, std::move(values[i]));
  }
  return rows;
}

inline std::string render_value(const Value& value) { return debug_string(value); }

// "a=Int64(1) b=Null; ..." over the projected values of each row, rows joined by "; ".
inline std::string render_rows(const std::vector<ResultRow>& rows) {
  std::string out;
  for (const ResultRow& row : rows) {
    if (!out.empty()) out += "; ";
    bool first = true;
    for (const auto& [name, value] : row.projected) {
      if (!first) out += ' ';
      first = false;
      out += name + "=" + render_value(value);
    }
  }
  return out;
}

// The message of an execution error, or the error's text.
inline std::string error_text(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  return execution != nullptr ? execution->message : fmt_engine_error(error);
}

// An executor over the memory scan graph with the given parameters.
class TestExecutor {
 public:
  explicit TestExecutor(QueryParams params = {})
      : graph_(scan_test::make_graph(scan_test::Backend::Memory, dir_)),
        params_(std::move(params)) {
    executor_ = new_cypher_executor(*graph_, params_, Deadline::none());
  }
  CypherExecutor& operator*() { return *executor_; }
  CypherExecutor* operator->() { return executor_.get(); }

 private:
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

}  // namespace tarnel::engine::cypher::row_test
