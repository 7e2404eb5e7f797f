// Grouping, ordering and top-k over a million rows (TARNEL_BENCH_NODES rows): grouping into 10^4
// groups on the materialised path (single pass and general, parallel off and on) against
// streaming aggregation; ORDER BY over every row; ORDER BY ... LIMIT 10 as a full sort, as the
// streaming top-k and as the fused top-k projection.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/aggregation/materialized.h"
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/projection/order_by_clause.h"
#include "engine/graph/cypher/exec/projection/order_by_limit_stream.h"
#include "engine/graph/cypher/exec/projection/top_k_projection.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace row_operators_bench {
namespace {

// Times alternative operators on identical input: each benchmark parses its query once, then every
// iteration builds a fresh row set with the timer paused and moves it into the operator. The
// executor's graph is empty, so the operators work on the values bound in the rows. They are
// called directly rather than through a whole query, so the clauses must sit at the positions the
// code indexes.
constexpr std::int64_t kGroups = 10'000;

// Rows binding k (one of 10^4 keys) and x (a pseudo-random number).
RowSet make_rows(std::uint64_t n) {
  // The fixed seed gives every call with the same n the same x values, so iterations and
  // benchmarks sort and sum identical data.
  bench::Random random{42};
  RowSet rows;
  rows.rows.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto& projected = rows.rows[i].projected;
    // Keys cycle rather than arrive in runs: row 10,000 gets k = 0 again, so a million rows give
    // 10^4 groups of 100 rows each, and fewer than 10^4 rows give one group per row.
    bindings_insert_value(projected, "k", Value::int64(static_cast<std::int64_t>(i) % kGroups));
    bindings_insert_value(projected, "x",
                          Value::int64(static_cast<std::int64_t>(random.below(1'000'000))));
  }
  return rows;
}

// The result is dereferenced unchecked, so the text must parse. Callers keep the returned query in
// a local because the clause references they take point into it.
CypherQuery parsed(const std::string& text) { return *tokenize_and_parse(text); }

// Declaration order matters: the executor is built from graph and params, so they come before it
// and are destroyed after it.
struct Bench {
  DirGraph graph{GraphBackend::memory(MemoryGraph{}), "", 0};
  QueryParams params;
  std::unique_ptr<CypherExecutor> executor = new_cypher_executor(graph, params, Deadline::none());
  std::uint64_t n = bench::bench_node_count();
};

void grouped_materialised(benchmark::State& state, const char* text) {
  Bench b;
  b.executor->parallel = state.range(0) != 0;
  const CypherQuery query = parsed(text);
  const ReturnClause& clause = query.clauses.front().as<Clause::Return>()->clause;
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    auto out = aggregate_materialized(*b.executor, clause, std::move(rows));
    benchmark::DoNotOptimize(out->rows.size());
  }
  // Counts input rows, not groups, so the rates of the grouping variants compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}

void BM_GroupSinglePass(benchmark::State& state) {
  grouped_materialised(state, "RETURN k AS k, count(*) AS c, sum(x) AS s, max(x) AS m");
}
BENCHMARK(BM_GroupSinglePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GroupGeneral(benchmark::State& state) {
  // Adding 0 keeps every count the same but makes the item an expression around an aggregate
  // instead of a bare one, which takes it off the single-pass path.
  grouped_materialised(state, "RETURN k AS k, count(*) + 0 AS c, sum(x) AS s, max(x) AS m");
}
BENCHMARK(BM_GroupGeneral)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GroupStreaming(benchmark::State& state) {
  Bench b;
  const CypherQuery query = parsed("RETURN k AS k, count(*) AS c, sum(x) AS s, max(x) AS m");
  const ReturnClause& clause = query.clauses.front().as<Clause::Return>()->clause;
  // The plan splits the RETURN items into grouping keys and aggregates, the latter held as indexes
  // into clause.items; the 0 is the position of the RETURN among the clauses.
  const auto plan = streaming_aggregation_plan(query.clauses, 0);
  std::vector<StreamAggSpec> specs;
  for (std::size_t a : plan->aggregate_items) {
    // specs follows the order of aggregate_items, so the two lists passed below match position by
    // position.
    specs.push_back(*stream_agg_spec_of(*b.executor, clause.items[a].expression));
  }
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    auto stream =
        execute_streaming_aggregation(*b.executor, row_stream_from_vec(std::move(rows.rows), {}),
                                      clause, plan->key_items, plan->aggregate_items, specs);
    // Collecting is timed together with setting up the stream, so the figure covers the whole path
    // from input rows to finished groups.
    auto out = collect_row_stream(std::move(*stream));
    benchmark::DoNotOptimize(out->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}
BENCHMARK(BM_GroupStreaming)->Unit(benchmark::kMillisecond);

void BM_OrderByAllRows(benchmark::State& state) {
  Bench b;
  b.executor->parallel = state.range(0) != 0;
  const CypherQuery query = parsed("RETURN x ORDER BY x DESC");
  // ORDER BY is a clause of its own after RETURN, hence index 1. The RETURN itself is not run:
  // make_rows already binds x.
  const OrderByClause& order = query.clauses[1].as<Clause::OrderBy>()->clause;
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    auto out = execute_order_by(*b.executor, order, std::move(rows));
    benchmark::DoNotOptimize(out->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}
BENCHMARK(BM_OrderByAllRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TopTenByFullSort(benchmark::State& state) {
  Bench b;
  const CypherQuery query = parsed("RETURN x ORDER BY x DESC LIMIT 10");
  const OrderByClause& order = query.clauses[1].as<Clause::OrderBy>()->clause;
  const LimitClause& limit = query.clauses[2].as<Clause::Limit>()->clause;
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    auto sorted = execute_order_by(*b.executor, order, std::move(rows));
    auto out = execute_limit(*b.executor, limit, std::move(*sorted));
    benchmark::DoNotOptimize(out->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}
BENCHMARK(BM_TopTenByFullSort)->Unit(benchmark::kMillisecond);

void BM_TopTenStreaming(benchmark::State& state) {
  Bench b;
  const CypherQuery query = parsed("RETURN x ORDER BY x DESC LIMIT 10");
  const OrderByClause& order = query.clauses[1].as<Clause::OrderBy>()->clause;
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    // The count is a literal 10 that must match the LIMIT in the query text, whose clause is not
    // read here.
    auto stream = order_by_limit_stream(*b.executor, row_stream_from_vec(std::move(rows.rows), {}),
                                        order.items, 10);
    auto out = collect_row_stream(std::move(*stream));
    benchmark::DoNotOptimize(out->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}
BENCHMARK(BM_TopTenStreaming)->Unit(benchmark::kMillisecond);

void BM_TopTenProjection(benchmark::State& state) {
  Bench b;
  const CypherQuery query = parsed("RETURN x AS x");
  const ReturnClause& clause = query.clauses.front().as<Clause::Return>()->clause;
  // This query has no ORDER BY or LIMIT: the sort key is built by hand on the row variable x, and
  // the 10 goes straight to project_top_k.
  const std::vector<FusedSortKey> keys = {
      FusedSortKey{Expression(Expression::Variable{"x"}), false, NullsOrder::First, 0}};
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows = make_rows(b.n);
    state.ResumeTiming();
    // The RETURN items go into the same call, so this time includes a projection that the sort and
    // stream variants leave out.
    auto out = project_top_k(*b.executor, clause.items, keys, 10, std::move(rows));
    benchmark::DoNotOptimize(out->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}
BENCHMARK(BM_TopTenProjection)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace row_operators_bench
}  // namespace tarnel::engine::cypher
