// The read entry's cost on a plan-cache hit against a miss (parsing served by the parse cache,
// then parameter checks, optimisation and the run), and the optimiser driver over a ten-clause
// query with and without EXPLAIN (which renders the clause list around every pass), and preparing
// a chain of 1,000 and 10,000 WITH clauses (parse through plan), whose cost grows linearly: the
// 10,000-clause time is about ten times the 1,000-clause one.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace execute_read_bench {
namespace {

constexpr const char* kQuery =
    "WITH 2 AS x WHERE x > 1 RETURN x * 2 AS y, x + 1 AS z UNION RETURN 1 AS y, 2 AS z";

constexpr const char* kTenClauses =
    "MATCH (a:Person)-[:KNOWS]->(b:Person) WHERE a.age > 30 WITH a, b "
    "MATCH (b)-[:LIVES_IN]->(c:City) WHERE c.name STARTS WITH 'P' "
    "WITH a, count(c) AS cities UNWIND [1, 2] AS k WITH a, cities, k "
    "RETURN a.name AS name, cities, k ORDER BY cities DESC SKIP 1 LIMIT 10";

const DirGraph& empty_graph() {
  static const DirGraph graph = new_graph();
  return graph;
}

void BM_ExecuteReadPlanCacheHit(benchmark::State& state) {
  const ExecuteOptions options;
  for (auto _ : state) {
    auto r = execute_read(empty_graph(), kQuery, options);
    if (!r) {
      state.SkipWithError(fmt_engine_error(r.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ExecuteReadPlanCacheHit);

void BM_ExecuteReadPlanCacheMiss(benchmark::State& state) {
  // A parameter map bypasses the plan cache: every call prepares the plan again.
  const QueryParams params = {{"unused", Value::int64(1)}};
  ExecuteOptions options;
  options.parameters = &params;
  for (auto _ : state) {
    auto r = execute_read(empty_graph(), kQuery, options);
    if (!r) {
      state.SkipWithError(fmt_engine_error(r.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ExecuteReadPlanCacheMiss);

void BM_OptimizeTenClauseQuery(benchmark::State& state) {
  auto parsed = tokenize_and_parse(kTenClauses);
  if (!parsed) {
    state.SkipWithError("parse failed");
    return;
  }
  parsed->explain = state.range(0) != 0;
  for (auto _ : state) {
    CypherQuery q = *parsed;
    optimize_query(q, empty_graph(), {}, empty_name_set());
    benchmark::DoNotOptimize(q.clauses.data());
  }
}
BENCHMARK(BM_OptimizeTenClauseQuery)->Arg(0)->Arg(1)->ArgName("explain");

void BM_PrepareChainedWithClauses(benchmark::State& state) {
  std::string query = "WITH 1 AS x";
  for (std::int64_t i = 1; i < state.range(0); ++i) query += " WITH x";
  query += " RETURN x";
  // A parameter map bypasses the plan cache and a comment that changes every call bypasses the
  // parse cache, so every call parses, binds and optimises again.
  const QueryParams params = {{"unused", Value::int64(1)}};
  ExecuteOptions options;
  options.parameters = &params;
  std::uint64_t call = 0;
  for (auto _ : state) {
    const std::string text = query + " // " + std::to_string(++call);
    auto r = execute_read(empty_graph(), text, options);
    if (!r) {
      state.SkipWithError(fmt_engine_error(r.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PrepareChainedWithClauses)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("clauses")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace execute_read_bench
}  // namespace tarnel::engine::cypher
