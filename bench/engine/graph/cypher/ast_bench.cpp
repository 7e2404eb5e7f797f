// Copy and render costs of syntax trees: the parse cache copies a query on every hit and the
// optimiser renders the clause list around every pass.

#include <benchmark/benchmark.h>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/ast/samples.h"

namespace tarnel::engine::cypher {
namespace ast_bench {
namespace {

CypherQuery every_clause_query() {
  CypherQuery q;
  q.clauses = samples::all_clause_variants();
  return q;
}

Expression left_deep_sum(int terms) {
  Expression e = samples::int_lit(1);
  for (int i = 1; i < terms; ++i) e = Expression::Add{box(std::move(e)), box(samples::int_lit(1))};
  return e;
}

void BM_CopyQuery(benchmark::State& state) {
  const CypherQuery q = every_clause_query();
  for (auto _ : state) {
    CypherQuery copy = clone_cypher_query(q);
    benchmark::DoNotOptimize(copy.clauses.data());
  }
}
BENCHMARK(BM_CopyQuery);

void BM_RenderClauses(benchmark::State& state) {
  const CypherQuery q = every_clause_query();
  for (auto _ : state) {
    std::string text = render_clauses(q.clauses);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_RenderClauses);

void BM_CopyDeepChain(benchmark::State& state) {
  const Expression e = left_deep_sum(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Expression copy = e;
    benchmark::DoNotOptimize(copy.kind.index());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyDeepChain)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace ast_bench
}  // namespace tarnel::engine::cypher
