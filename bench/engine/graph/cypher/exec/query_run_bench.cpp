// The row-wise stages of a query run over a million rows: RETURN n.x projected from rows that bind
// a node of a million-node graph and materialised into the caller's result (the stages after a
// MATCH (n)), and UNION of two million-row parts that overlap by half.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/subquery/set_operations.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace query_run_bench {
namespace {

// Calls the projection, materialisation and set-operation stages directly on an executor, with no
// query text involved. The graph built here feeds the projection benchmark, which binds row i to
// node i, while the union benchmark runs on an empty graph because its rows carry plain values.
// The stages take their rows by move, so each iteration builds fresh input with the clock paused
// and resumes it just before the measured calls.
std::unique_ptr<DirGraph> graph_with_x(std::uint64_t nodes) {
  StableGraph slots;
  for (std::uint64_t i = 0; i < nodes; ++i) {
    NodeRecord r;
    r.set_id(Value::int64(static_cast<std::int64_t>(i)));
    r.node_type = InternedKey::of("T");
    OwnProperties own;
    // x repeats every 1,000 nodes: node 1,234 has id 1,234 but x = 234.
    own.emplace(InternedKey::of("x"), Value::int64(static_cast<std::int64_t>(i % 1000)));
    r.set_own_properties(std::move(own));
    slots.add_node(std::move(r));
  }
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  // InternedKey::of is not given this graph's interner, so the names behind the keys are added to
  // it here.
  for (const char* name : {"T", "x"}) (void)graph->interner.intern(name);
  return graph;
}

void BM_ReturnPropertyOfBoundNodes(benchmark::State& state) {
  const std::uint64_t n = bench::bench_node_count();
  const auto graph = graph_with_x(n);
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const ReturnClause clause{
      {ReturnItem{Expression(Expression::PropertyAccess{"n", "x"}), std::nullopt}},
      false,
      std::nullopt,
      false,
      std::nullopt};
  for (auto _ : state) {
    state.PauseTiming();
    RowSet rows;
    rows.rows.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      // Node indexes are 32 bits wide, and i must be below the node count passed to graph_with_x.
      bindings_insert_node(rows.rows[i].node_bindings, "n", static_cast<std::uint32_t>(i));
    }
    state.ResumeTiming();
    // The projected rows go straight into materialisation, so the reported time covers both
    // stages.
    auto projected = execute_projection(*executor, clause, std::move(rows), {});
    auto result = materialize_result_rows(*executor, std::move(*projected));
    benchmark::DoNotOptimize(result->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ReturnPropertyOfBoundNodes)->Unit(benchmark::kMillisecond);

void BM_UnionOfTwoParts(benchmark::State& state) {
  const std::uint64_t n = bench::bench_node_count();
  const DirGraph graph(GraphBackend::memory(MemoryGraph{}), "", 0);
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  for (auto _ : state) {
    state.PauseTiming();
    RowSet left;
    left.columns = {"a"};
    left.rows.resize(n);
    QueryResult right;
    right.columns = {"a"};
    right.rows.reserve(n);
    // Left holds 0 to n - 1, right starts at n / 2: with n = 1,000,000 the values 500,000 to
    // 999,999 occur in both, leaving 1,500,000 distinct ones.
    for (std::uint64_t i = 0; i < n; ++i) {
      bindings_insert_value(left.rows[i].projected, "a",
                            Value::int64(static_cast<std::int64_t>(i)));
      right.rows.push_back({Value::int64(static_cast<std::int64_t>(i + n / 2))});
    }
    state.ResumeTiming();
    auto combined = execute_set_operation(*executor, SetOperationKind::Union, false,
                                          std::move(left), std::move(right));
    benchmark::DoNotOptimize(combined->rows.size());
  }
  // Items are input rows of both parts, not rows of the combined result.
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_UnionOfTwoParts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace query_run_bench
}  // namespace tarnel::engine::cypher
