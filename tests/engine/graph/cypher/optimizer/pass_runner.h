#pragma once
// Running single rows of the optimiser's pass table in tests, and the texts plans are compared as.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher::testing {

inline CypherQuery parse_query(std::string_view text) {
  auto q = tokenize_and_parse(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : CypherQuery{};
}

// The clause list of a query as parsed, rendered.
inline std::string parsed_plan(std::string_view text) {
  return render_clauses(parse_query(text).clauses);
}

// Runs the row of the pass table named `name` over `query`.
inline void run_row(std::string_view name, CypherQuery& query, const DirGraph& graph,
                    const QueryParams& params = {}) {
  for (const OptimizerPass& pass : optimizer_pass_table()) {
    if (pass.name != name) continue;
    const OptimizerContext context{graph, params, empty_name_set(), empty_name_set(),
                                   empty_name_set()};
    pass.run(query, context);
    return;
  }
  ADD_FAILURE() << "no pass table row " << name;
}

// The clause list after the named row ran over the parsed query, rendered.
inline std::string plan_after_row(std::string_view name, std::string_view text,
                                  const DirGraph& graph) {
  CypherQuery q = parse_query(text);
  run_row(name, q, graph);
  return render_clauses(q.clauses);
}

// The first WHERE predicate of the parsed query (a WHERE clause or an OPTIONAL MATCH's own).
inline Predicate first_where(std::string_view text) {
  CypherQuery q = parse_query(text);
  for (const Clause& c : q.clauses) {
    if (const auto* w = c.as<Clause::Where>()) return w->clause.predicate;
    if (const auto* m = c.as<Clause::OptionalMatch>(); m && m->clause.where_clause) {
      return m->clause.where_clause->predicate;
    }
  }
  ADD_FAILURE() << "no WHERE in " << text;
  return Predicate{};
}

// How often `needle` occurs in `text`.
inline std::size_t occurrences(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The operation column of the query's EXPLAIN rows, run through the read-only entry.
inline std::vector<std::string> explain_operations(const DirGraph& graph, std::string_view text) {
  std::vector<std::string> out;
  auto result = execute_read(graph, std::string("EXPLAIN ") + std::string(text), {});
  EXPECT_TRUE(result.has_value()) << text;
  if (!result) return out;
  for (const auto& row : result->rows) out.emplace_back(row.at(1).as_string());
  return out;
}

// Whether EXPLAIN reports that the named pass changed the query.
inline bool pass_changed(const DirGraph& graph, std::string_view text, std::string_view pass) {
  const std::string wanted = "OptimizerPass " + std::string(pass);
  for (const std::string& op : explain_operations(graph, text)) {
    if (op == wanted) return true;
  }
  return false;
}

// The result rows as texts, with the given passes skipped.
inline std::vector<std::string> result_rows(const DirGraph& graph, std::string_view text,
                                            const NameSet& skip = {}) {
  ExecuteOptions options;
  options.disabled_passes = &skip;
  auto result = execute_read(graph, text, options);
  EXPECT_TRUE(result.has_value()) << text << ": "
                                  << (result ? "" : fmt_engine_error(result.error()));
  std::vector<std::string> out;
  if (!result) return out;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    out.push_back(line);
  }
  return out;
}

}  // namespace tarnel::engine::cypher::testing
