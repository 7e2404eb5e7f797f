// The parallel row driver and the parallel node scan at the query pool's size. Run with
// TARNEL_QUERY_THREADS=1, 2 and unset (one worker per processor) to compare thread counts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/scan/node_filter.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::size_t kItems = 1'000'000;
constexpr std::uint32_t kNodes = 10'000;

std::string pool_label() {
  const auto size = query_pool_size();
  return "pool threads: " + (size ? std::to_string(*size) : std::string("none"));
}

void BM_ParMapRows(benchmark::State& state) {
  DirGraph graph = new_graph();
  const QueryParams params;
  CypherExecutor executor(graph, params, Deadline::none());
  std::vector<std::uint64_t> items(kItems);
  std::iota(items.begin(), items.end(), 0);
  for (auto _ : state) {
    auto out = par_map_rows(executor, std::span(items), CheckRule::Every4096th,
                            [](std::uint64_t& item) -> Result<std::uint64_t, std::string> {
                              return item * 2654435761u;
                            });
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kItems));
  state.SetLabel(pool_label());
}
BENCHMARK(BM_ParMapRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 Person nodes with a name and an age, scanned as 10^6 candidates.
std::unique_ptr<DirGraph> people_graph() {
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  StableGraph slots;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    NodeRecord r;
    r.node_type = InternedKey::of("Person");
    OwnProperties own;
    own.emplace(InternedKey::of("name"), Value::string(i % 3 == 0 ? "Ada" : "Bob"));
    own.emplace(InternedKey::of("age"), Value::int64(i % 90));
    r.properties = std::move(own);
    slots.add_node(std::move(r));
  }
  graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  for (const char* name : {"Person", "name", "age"}) (void)graph->interner.intern(name);
  return graph;
}

void BM_ParallelNodeScan(benchmark::State& state) {
  const std::unique_ptr<DirGraph> graph = people_graph();
  std::vector<std::uint32_t> candidates(kItems);
  for (std::size_t i = 0; i < kItems; ++i) candidates[i] = static_cast<std::uint32_t>(i % kNodes);
  const PropertyConditions by_age{
      {"age", PropertyCondition{PropertyCondition::GreaterThan{Value::int64(45)}}}};
  const bool with_conditions = state.range(0) != 0;
  ScanContext context;
  context.graph = graph.get();
  context.parallel = true;
  for (auto _ : state) {
    auto out = parallel_node_scan(context, candidates, with_conditions ? &by_age : nullptr, {});
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kItems));
  state.SetLabel(pool_label() + (with_conditions ? ", age condition" : ", no condition"));
}
BENCHMARK(BM_ParallelNodeScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnel::engine::cypher
