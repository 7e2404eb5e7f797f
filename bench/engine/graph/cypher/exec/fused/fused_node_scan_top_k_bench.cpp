// ORDER BY n.x DESC LIMIT 10 over one node type of a million nodes through the read entry: the
// fused node-scan top-k (one scan keeping the ten best nodes), against the plan without it (the
// MATCH builds every row and a top-k ORDER BY keeps ten) and without either fusion (every row
// sorted, then cut), on the memory and the mapped (columnar) backend, with and without a WHERE.
//
// Arguments: backend (0 memory, 1 mapped), plan (0 fused scan, 1 top-k ORDER BY, 2 full sort),
// where (0 or 1). TARNEL_BENCH_NODES sets the node count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/engine/bench_support.h"
#include "bench/engine/graph/cypher/exec/typed_node_graph.h"
#include "engine/graph/cypher/execute_read.h"

namespace tarnel::engine::cypher {
namespace fused_node_scan_top_k_bench {
namespace {

constexpr char kQuery[] = "MATCH (n:T) RETURN n.x AS x ORDER BY n.x DESC LIMIT 10";
constexpr char kWhereQuery[] =
    "MATCH (n:T) WHERE n.g <> 'g3' RETURN n.x AS x ORDER BY n.x DESC LIMIT 10";

const NameSet* disabled_for(std::int64_t plan) {
  static const NameSet none;
  static const NameSet scan_off{"fuse_node_scan_top_k"};
  static const NameSet both_off{"fuse_node_scan_top_k", "fuse_order_by_top_k"};
  if (plan == 0) return &none;
  return plan == 1 ? &scan_off : &both_off;
}

void BM_NodeScanTopK(benchmark::State& state) {
  const std::uint64_t n = bench::bench_node_count();
  const auto graph = bench::typed_node_graph(n, state.range(0) == 1, [](std::uint64_t i) {
    bench::Random random{i};
    return static_cast<std::int64_t>(random.below(1'000'000'000));
  });
  ExecuteOptions options;
  options.disabled_passes = disabled_for(state.range(1));
  const char* query = state.range(2) == 1 ? kWhereQuery : kQuery;
  for (auto _ : state) {
    auto result = execute_read(*graph, query, options);
    if (!result || result->rows.size() != 10) {
      state.SkipWithError("top-k query failed");
      break;
    }
    benchmark::DoNotOptimize(result->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_NodeScanTopK)
    ->ArgNames({"mapped", "plan", "where"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fused_node_scan_top_k_bench
}  // namespace tarnel::engine::cypher
