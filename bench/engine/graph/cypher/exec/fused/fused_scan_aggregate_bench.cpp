// Grouped aggregation over one node type of a million nodes: the fused node scan against the
// unfused MATCH ... WHERE ... RETURN, on the memory and the mapped (columnar) backend, on the
// calling thread and in parallel chunks on the query pool.
//
// Arguments: backend (0 memory, 1 mapped), fused (0 or 1), parallel (0 or 1).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "bench/engine/bench_support.h"
#include "bench/engine/graph/cypher/exec/typed_node_graph.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace fused_scan_aggregate_bench {
namespace {

constexpr char kQuery[] =
    "MATCH (n:T) WHERE n.x > 100 RETURN n.g AS g, count(*) AS c, sum(n.x) AS s, avg(n.x) AS a, "
    "max(n.x) AS m";

// The query, or its MATCH, WHERE and RETURN as one fused clause.
CypherQuery plan(bool fused) {
  CypherQuery query = *tokenize_and_parse(kQuery);
  if (!fused) return query;
  Clause::FusedNodeScanAggregate clause;
  clause.match_clause = std::get<Clause::Match>(query.clauses[0].kind).clause;
  clause.where_predicate = std::get<Clause::Where>(query.clauses[1].kind).clause.predicate;
  clause.return_clause = std::get<Clause::Return>(query.clauses[2].kind).clause;
  query.clauses.erase(query.clauses.begin(), query.clauses.begin() + 3);
  query.clauses.insert(query.clauses.begin(), Clause(std::move(clause)));
  return query;
}

void BM_NodeScanAggregate(benchmark::State& state) {
  const std::uint64_t n = bench::bench_node_count();
  const auto graph = bench::typed_node_graph(
      n, state.range(0) == 1, [](std::uint64_t i) { return static_cast<std::int64_t>(i % 1000); });
  const CypherQuery query = plan(state.range(1) == 1);
  const QueryParams params;
  for (auto _ : state) {
    auto executor = new_cypher_executor(*graph, params, Deadline::none());
    executor->parallel = state.range(2) == 1;
    auto result = run_query(*executor, query, std::nullopt);
    if (!result) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(result->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_NodeScanAggregate)
    ->ArgNames({"mapped", "fused", "parallel"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fused_scan_aggregate_bench
}  // namespace tarnel::engine::cypher
