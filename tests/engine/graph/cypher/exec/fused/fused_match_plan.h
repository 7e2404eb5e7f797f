#pragma once
// The fused plan of a MATCH ... RETURN ... [ORDER BY ... LIMIT k] query with its MATCH and RETURN
// replaced by one `FusedMatchReturnAggregate` clause, as the optimiser's fusion would place it,
// and runs of the fused and the unfused plans.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher::fused_match_test {

// What the fused clause takes from the ORDER BY and LIMIT after the RETURN.
enum class Rank { None, TopK, CandidateEmit };

struct Shape {
  Rank rank = Rank::None;
  bool distinct_count = false;
};

inline CypherQuery fused_plan(const std::string& text, Shape shape = {}) {
  CypherQuery query = run_test::parse(text);
  auto& clauses = query.clauses;
  if (clauses.size() < 2 || !clauses[0].is<Clause::Match>() || !clauses[1].is<Clause::Return>()) {
    ADD_FAILURE() << "not a MATCH ... RETURN: " << text;
    return query;
  }
  Clause::FusedMatchReturnAggregate fused;
  fused.match_clause = std::get<Clause::Match>(clauses[0].kind).clause;
  fused.return_clause = std::get<Clause::Return>(clauses[1].kind).clause;
  fused.distinct_count = shape.distinct_count;
  std::size_t consumed = 2;
  if (shape.rank != Rank::None) {
    const auto* order = clauses.size() > 3 ? clauses[2].as<Clause::OrderBy>() : nullptr;
    const auto* limit = clauses.size() > 3 ? clauses[3].as<Clause::Limit>() : nullptr;
    const auto* k = limit != nullptr ? limit->clause.count.as<Expression::Literal>() : nullptr;
    if (order == nullptr || k == nullptr) {
      ADD_FAILURE() << "no ORDER BY and LIMIT literal after the RETURN: " << text;
      return query;
    }
    const ItemTopK rank{0, !order->clause.items.front().ascending,
                        static_cast<std::uint64_t>(k->value.as_int64())};
    if (shape.rank == Rank::TopK) {
      fused.top_k = rank;
      consumed = 4;
    } else {
      fused.candidate_emit = rank;
    }
  }
  clauses.erase(clauses.begin(), clauses.begin() + static_cast<std::ptrdiff_t>(consumed));
  clauses.insert(clauses.begin(), Clause(std::move(fused)));
  return query;
}

struct Outcome {
  std::string error;
  QueryResult result;
};

struct RunOptions {
  bool parallel = false;
  std::optional<std::uint64_t> max_work_units;
};

inline Outcome run_fused(const DirGraph& graph, const CypherQuery& query, RunOptions options = {}) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  executor->parallel = options.parallel;
  executor->work_budget->max_work_units = options.max_work_units;
  auto result = run_query(*executor, query, std::nullopt);
  if (!result) return {run_test::error_text(result.error()), {}};
  return {"", std::move(*result)};
}

// The query through the read entry with the aggregate fusions turned off.
inline Outcome run_unfused(const DirGraph& graph, const std::string& text, bool parallel = false) {
  ExecuteOptions options;
  options.disabled_passes = &aggregate_fusion_pass_names();
  options.parallel = parallel;
  auto result = execute_read(graph, text, options);
  if (!result) return {run_test::error_text(result.error()), {}};
  return {"", std::move(*result)};
}

inline std::string row_text(const std::vector<Value>& row) {
  std::string text;
  for (const Value& v : row) text += debug_string(v) + " ";
  return text;
}

// The rows' texts, sorted.
inline std::vector<std::string> row_multiset(const QueryResult& result) {
  std::vector<std::string> rows;
  for (const auto& row : result.rows) rows.push_back(row_text(row));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The rows' texts in order.
inline std::vector<std::string> row_list(const QueryResult& result) {
  std::vector<std::string> rows;
  for (const auto& row : result.rows) rows.push_back(row_text(row));
  return rows;
}

}  // namespace tarnel::engine::cypher::fused_match_test
