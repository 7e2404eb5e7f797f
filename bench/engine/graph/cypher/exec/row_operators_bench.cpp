// The row-set operators over a million rows: grouping into 10,000 groups (the single-pass and the
// general aggregate path, with parallel work off and on), ORDER BY on one integer key, and the
// fused top-10 projection. Each iteration hands the operator a fresh copy of the rows; the copy
// is not timed.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/aggregation/materialized.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/ordering/order_by_clause.h"
#include "engine/graph/cypher/exec/ordering/top_k_projection.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::int64_t kRows = 1'000'000;
constexpr std::int64_t kGroups = 10'000;

// Rows binding k (one of 10,000 groups) and x (a random integer).
const std::vector<ResultRow>& bench_rows() {
  static const std::vector<ResultRow> rows = [] {
    bench::Random random{42};
    std::vector<ResultRow> out(kRows);
    for (std::int64_t r = 0; r < kRows; ++r) {
      bindings_insert_value(out[r].projected, "k",
                            Value::int64(static_cast<std::int64_t>(random.below(kGroups))));
      bindings_insert_value(out[r].projected, "x",
                            Value::int64(static_cast<std::int64_t>(random.below(1'000'000'000))));
    }
    return out;
  }();
  return rows;
}

const Clause& first_clause(const std::string& text) {
  static std::vector<CypherQuery> queries;
  queries.push_back(*tokenize_and_parse(text));
  return queries.back().clauses.front();
}

struct Fixture {
  DirGraph graph{GraphBackend::memory(MemoryGraph{}), "", 0};
  QueryParams params;
  CypherExecutor executor{graph, params, Deadline::none()};
};

RowSet fresh_rows(benchmark::State& state) {
  state.PauseTiming();
  RowSet set;
  set.rows = bench_rows();
  state.ResumeTiming();
  return set;
}

void BM_GroupRows(benchmark::State& state, const char* query) {
  Fixture f;
  f.executor.parallel = state.range(0) != 0;
  const ReturnClause& clause = std::get<Clause::Return>(first_clause(query).kind).clause;
  for (auto _ : state) {
    auto result = aggregate_materialized(f.executor, clause, fresh_rows(state));
    if (!result || result->rows.size() != kGroups) state.SkipWithError("unexpected groups");
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK_CAPTURE(BM_GroupRows, single_pass, "RETURN k AS k, count(*) AS c, sum(x) AS s")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupRows, general, "RETURN k AS k, count(*) + 1 AS c, sum(x) AS s")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_OrderBy(benchmark::State& state) {
  Fixture f;
  f.executor.parallel = state.range(0) != 0;
  const OrderByClause clause{{OrderItem{Expression::Variable{"x"}, true, std::nullopt}}};
  for (auto _ : state) {
    auto result = execute_order_by(f.executor, clause, fresh_rows(state));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OrderBy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TopTen(benchmark::State& state) {
  Fixture f;
  const ReturnClause& clause =
      std::get<Clause::Return>(first_clause("RETURN k AS k, x AS x").kind).clause;
  std::vector<FusedSortKey> keys = {
      FusedSortKey{Expression::Variable{"x"}, false, NullsOrder::First, 1}};
  for (auto _ : state) {
    auto result = project_top_k(f.executor, clause.items, keys, 10, fresh_rows(state));
    if (!result || result->rows.size() != 10) state.SkipWithError("unexpected rows");
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TopTen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnel::engine::cypher
