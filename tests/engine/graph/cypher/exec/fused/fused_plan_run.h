#pragma once
// Runs hand-built fused plans through the query run: a parsed query whose clauses from `first`
// on (`count` of them) are replaced by one fused clause, as the optimiser's fusion would place it,
// and the result or error of a run as one compact text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher::fused_test {

inline CypherQuery replace_clauses(CypherQuery query, std::size_t first, std::size_t count,
                                   Clause fused) {
  auto& clauses = query.clauses;
  EXPECT_LE(first + count, clauses.size());
  if (first + count > clauses.size()) return query;
  const auto begin = clauses.begin() + static_cast<std::ptrdiff_t>(first);
  clauses.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
  clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(first), std::move(fused));
  return query;
}

// A query of the fused clause alone.
inline CypherQuery fused_only(Clause fused) {
  CypherQuery query;
  query.clauses.push_back(std::move(fused));
  return query;
}

// `text` parsed and put through the optimiser, as a query is before it runs.
inline CypherQuery optimised(const DirGraph& graph, const std::string& text) {
  CypherQuery query = run_test::parse(text);
  optimize_query(query, graph, QueryParams{}, empty_name_set());
  return query;
}

struct RunOptions {
  std::optional<std::uint64_t> max_work_units;
  bool parallel = false;
};

// "columns: [row] [row]" (run_fixture.h), or "error: " and the message.
inline std::string run_text(const DirGraph& graph, const CypherQuery& query,
                            RunOptions options = {}) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  executor->parallel = options.parallel;
  executor->work_budget = std::make_shared<WorkBudget>(options.max_work_units);
  auto result = run_query(*executor, query, std::nullopt);
  if (!result) return "error: " + run_test::error_text(result.error());
  return run_test::result_text(*result);
}

// The rows of `run_text` sorted, for results whose row order is not defined.
inline std::string sorted_run_text(const DirGraph& graph, const CypherQuery& query,
                                   RunOptions options = {}) {
  std::string text = run_text(graph, query, options);
  const auto colon = text.find(": [");
  if (text.starts_with("error: ") || colon == std::string::npos) return text;
  std::vector<std::string> rows;
  std::size_t at = colon + 2;
  while (at < text.size()) {
    const auto end = text.find("] [", at);
    const auto stop = end == std::string::npos ? text.size() : end + 1;
    rows.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  std::sort(rows.begin(), rows.end());
  std::string out = text.substr(0, colon + 1);
  for (const std::string& row : rows) out += " " + row;
  return out;
}

}  // namespace tarnel::engine::cypher::fused_test
