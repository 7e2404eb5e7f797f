#pragma once
// A query run over the scan fixture graph (node 0: Person "Ada", 1: City "Paris", 2: Person
// "Bob"), with helpers that parse a statement, build row sets and write results as compact texts.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher::run_test {

class RunFixture {
 public:
  RunFixture()
      : graph_(scan_test::make_graph(scan_test::Backend::Memory, dir_)),
        executor_(new_cypher_executor(*graph_, params_, Deadline::none())) {}

  CypherExecutor& executor() { return *executor_; }
  const DirGraph& graph() const { return *graph_; }

 private:
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

inline CypherQuery parse(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text << ": "
                                 << (query ? std::string() : fmt_engine_error(query.error()));
  return query ? std::move(*query) : CypherQuery{};
}

// The message of an execution error, else the error's user text.
inline std::string error_text(const EngineError& error) {
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  return fmt_engine_error(error);
}

// The rows of a read of `text`, each as its values' debug texts followed by a space; `disabled`
// names the optimiser passes left out (none: the whole optimiser runs).
inline std::vector<std::string> read_row_texts(const DirGraph& graph, const std::string& text,
                                               const NameSet* disabled, bool parallel) {
  ExecuteOptions options;
  options.parallel = parallel;
  options.disabled_passes = disabled;
  auto result = execute_read(graph, text, options);
  EXPECT_TRUE(result.has_value()) << (result ? "" : error_text(result.error()));
  if (!result) return {};
  std::vector<std::string> out;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) line += debug_string(v) + " ";
    out.push_back(line);
  }
  return out;
}

// The passes a scan's general plan leaves out: the aggregate fusions and the WHERE pushed into
// the pattern.
inline const NameSet& general_scan_passes() {
  static const NameSet names = [] {
    NameSet out = aggregate_fusion_pass_names();
    out.insert("push_where_into_match.1");
    out.insert("push_where_into_match.2");
    return out;
  }();
  return names;
}

// "a, b: [Int64(1), Null] [..]".
inline std::string result_text(const QueryResult& result) {
  std::string out;
  for (std::size_t i = 0; i < result.columns.size(); ++i) {
    out += (i == 0 ? "" : ", ") + result.columns[i];
  }
  out += ":";
  for (const auto& row : result.rows) {
    out += " [";
    for (std::size_t i = 0; i < row.size(); ++i) out += (i == 0 ? "" : ", ") + debug_string(row[i]);
    out += "]";
  }
  return out;
}

// Rows that project `name` to each of `values`, in order.
inline RowSet projected_rows(const std::string& name, const std::vector<Value>& values) {
  RowSet rows;
  for (const Value& v : values) {
    ResultRow row;
    bindings_insert_value(row.projected, name, v);
    rows.rows.push_back(std::move(row));
  }
  return rows;
}

// The projected values named `name`, one debug text per row ("-" for a row without it).
inline std::vector<std::string> column_texts(const RowSet& rows, const std::string& name) {
  std::vector<std::string> out;
  for (const ResultRow& row : rows.rows) {
    const Value* v = row.projected_value(name);
    out.push_back(v != nullptr ? debug_string(*v) : "-");
  }
  return out;
}

}  // namespace tarnel::engine::cypher::run_test
