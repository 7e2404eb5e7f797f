#pragma once
// What the MATCH and OPTIONAL MATCH tests share: an executor over a small graph built on one of
// the storage backends (match_test_graph.h), clauses parsed from query texts, and rows written as
// compact texts: "a=3 r=#5 p=3>4>6 x=Int64(1)", a node by index, an edge by its index, a path as
// its start and the nodes its steps reach, a projected value by its debug text. The matcher's
// "__fixed_path" is left out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher::match_clause_test {

class MatchFixture {
 public:
  explicit MatchFixture(const match_test::Graph& g,
                        match_test::Backend backend = match_test::Backend::Memory)
      : graph_(match_test::make_graph(g, backend, dir_)),
        executor_(new_cypher_executor(*graph_, params_, Deadline::none())) {}

  CypherExecutor& executor() { return *executor_; }
  const DirGraph& graph() const { return *graph_; }
  // For settings read at query time, such as the alias tables.
  DirGraph& mutable_graph() { return *graph_; }
  void set_budget(std::optional<std::uint64_t> max) {
    executor_->work_budget = std::make_shared<WorkBudget>(max);
  }

 private:
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

// The first MATCH or OPTIONAL MATCH clause of `text`.
inline MatchClause match_clause(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (query) {
    for (const Clause& clause : query->clauses) {
      if (const auto* m = clause.as<Clause::Match>()) return m->clause;
      if (const auto* o = clause.as<Clause::OptionalMatch>()) return o->clause;
    }
  }
  ADD_FAILURE() << "no MATCH in " << text;
  return MatchClause{};
}

// The condition of the WHERE that follows the first clause of `text`.
inline Predicate where_of(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (query) {
    for (const Clause& clause : query->clauses) {
      if (const auto* w = clause.as<Clause::Where>()) return w->clause.predicate;
    }
  }
  ADD_FAILURE() << "no WHERE in " << text;
  return Predicate::IsNull{Expression::Literal{Value::null()}};
}

inline std::string row_text(const ResultRow& row) {
  std::string out;
  const auto add = [&out](const std::string& part) {
    if (!out.empty()) out += " ";
    out += part;
  };
  for (const auto& [name, node] : row.node_bindings) add(name + "=" + std::to_string(node));
  for (const auto& [name, edge] : row.edge_bindings) add(name + "=#" + std::to_string(edge.edge));
  for (const auto& [name, path] : row.path_bindings) {
    if (name == kFixedPathName) continue;
    std::string text = name + "=" + std::to_string(path.start);
    for (const PathStep& step : path.steps) text += ">" + std::to_string(step.node);
    add(text);
  }
  for (const auto& [name, value] : row.projected) add(name + "=" + debug_string(value));
  return out;
}

inline std::vector<std::string> row_texts(const std::vector<ResultRow>& rows) {
  std::vector<std::string> out;
  for (const ResultRow& row : rows) out.push_back(row_text(row));
  return out;
}

// The message of an execution error, else the error's user text.
inline std::string error_text(const EngineError& error) {
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  return fmt_engine_error(error);
}

// One row projecting each (name, value).
inline ResultRow projected_row(const std::vector<std::pair<std::string, Value>>& values) {
  ResultRow row;
  for (const auto& [name, value] : values) bindings_insert_value(row.projected, name, value);
  return row;
}

inline RowSet rows_of(std::vector<ResultRow> rows) {
  RowSet set;
  set.rows = std::move(rows);
  return set;
}

inline std::string budget_text(std::uint64_t count, const std::string& unit,
                               const std::string& operation, std::uint64_t budget) {
  return "Query produced " + std::to_string(count) + " " + unit + " while executing " + operation +
         ", exceeding the max_work_units budget of " + std::to_string(budget) +
         ". Add a LIMIT clause or raise max_work_units.";
}

}  // namespace tarnel::engine::cypher::match_clause_test
