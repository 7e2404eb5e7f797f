#pragma once
// Expected plans for pass tests: a parsed query with the planning fields a pass sets written in,
// rendered like the pass's output; and a pass table row run with a chosen context.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher::testing {

// The parsed query after `edit`, rendered.
inline std::string edited_plan(std::string_view text,
                               const std::function<void(CypherQuery&)>& edit) {
  CypherQuery q = parse_query(text);
  edit(q);
  return render_clauses(q.clauses);
}

// The MATCH or OPTIONAL MATCH clause at `index`.
inline MatchClause& match_at(CypherQuery& query, std::size_t index) {
  Clause& clause = query.clauses.at(index);
  if (auto* m = clause.as<Clause::Match>()) return m->clause;
  return clause.as<Clause::OptionalMatch>()->clause;
}

// The clause list after the named row ran with the given context flags.
inline std::string plan_after_row_in(std::string_view name, std::string_view text,
                                     const DirGraph& graph, bool in_call_body,
                                     const QueryParams& params = {}) {
  CypherQuery q = parse_query(text);
  for (const OptimizerPass& pass : optimizer_pass_table()) {
    if (pass.name != name) continue;
    const OptimizerContext context{
        graph, params, empty_name_set(), empty_name_set(), empty_name_set(), in_call_body};
    pass.run(q, context);
    return render_clauses(q.clauses);
  }
  ADD_FAILURE() << "no pass table row " << name;
  return {};
}

// One case of a pass test: a query and the plan the row must leave of it.
struct Rewrite {
  const char* name;
  const char* query;
  std::string expected;  // the plan of the same query when the pass leaves it alone
};

// Runs the named row over each case's query on `graph` and compares the plan.
inline void expect_rewrites(const DirGraph& graph, std::string_view row,
                            const std::vector<Rewrite>& cases, const QueryParams& params = {},
                            bool in_call_body = false) {
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_after_row_in(row, c.query, graph, in_call_body, params), c.expected);
  }
}

// The result columns of the query with the given passes skipped.
inline std::vector<std::string> result_columns(const DirGraph& graph, std::string_view text,
                                               const NameSet& skip = {}) {
  ExecuteOptions options;
  options.disabled_passes = &skip;
  auto result = execute_read(graph, text, options);
  EXPECT_TRUE(result.has_value()) << text;
  return result ? result->columns : std::vector<std::string>{};
}

// Runs each query with all passes and with the passes of `skip` skipped and expects the same rows
// (in order, or as sorted lists when `any_order`) and columns; also expects at least one row.
inline void expect_same_results(const DirGraph& graph, const NameSet& skip,
                                const std::vector<std::string>& queries, bool any_order = false) {
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    std::vector<std::string> with_pass = result_rows(graph, query);
    std::vector<std::string> without_pass = result_rows(graph, query, skip);
    EXPECT_FALSE(without_pass.empty());
    if (any_order) {
      std::sort(with_pass.begin(), with_pass.end());
      std::sort(without_pass.begin(), without_pass.end());
    }
    EXPECT_EQ(with_pass, without_pass);
    EXPECT_EQ(result_columns(graph, query), result_columns(graph, query, skip));
  }
}

}  // namespace tarnel::engine::cypher::testing
