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
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace parallel_regions_bench {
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

// 10,000 Person nodes with a name and an age, scanned as 10^6 candidates. With `columnar` the
// values live in the type's column store (a mapped graph), where the age condition is decided
// from the age column; otherwise each node keeps its own map and every condition reads it.
std::unique_ptr<DirGraph> people_graph(bool columnar) {
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  const InternedKey person = InternedKey::of("Person");
  const InternedKey name = InternedKey::of("name");
  const InternedKey age = InternedKey::of("age");
  const auto name_of = [](std::uint32_t i) { return Value::string(i % 3 == 0 ? "Ada" : "Bob"); };
  const auto age_of = [](std::uint32_t i) { return Value::int64(i % 90); };
  if (columnar) {
    auto store = std::make_shared<ColumnStore>();
    store->schema = std::make_shared<TypeSchema>();
    store->row_count = kNodes;
    (void)column_store_add_column(*store, name, "string");
    (void)column_store_add_column(*store, age, "int64");
    MappedGraph mapped;
    for (std::uint32_t i = 0; i < kNodes; ++i) {
      (void)column_store_set_property(*store, i, name, name_of(i), "string");
      (void)column_store_set_property(*store, i, age, age_of(i), "int64");
      NodeRecord r;
      r.node_type = person;
      r.set_row(i);
      mapped.graph.add_node(std::move(r));
      mapped.node_index_list.push_back(i);
    }
    mapped.column_stores[person.value()] = std::move(store);
    graph->backend = GraphBackend::mapped(std::move(mapped));
  } else {
    StableGraph slots;
    for (std::uint32_t i = 0; i < kNodes; ++i) {
      NodeRecord r;
      r.node_type = person;
      OwnProperties own;
      own.emplace(name, name_of(i));
      own.emplace(age, age_of(i));
      r.set_own_properties(std::move(own));
      slots.add_node(std::move(r));
    }
    graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  }
  for (const char* text : {"Person", "name", "age"}) (void)graph->interner.intern(text);
  return graph;
}

// Argument 0: no condition; 1: an age condition read from each node's own map; 2: the same
// condition decided from the age column.
void BM_ParallelNodeScan(benchmark::State& state) {
  const bool with_conditions = state.range(0) != 0;
  const bool columnar = state.range(0) == 2;
  const std::unique_ptr<DirGraph> graph = people_graph(columnar);
  std::vector<std::uint32_t> candidates(kItems);
  for (std::size_t i = 0; i < kItems; ++i) candidates[i] = static_cast<std::uint32_t>(i % kNodes);
  const PropertyConditions by_age{
      {"age", PropertyCondition{PropertyCondition::GreaterThan{Value::int64(45)}}}};
  ScanContext context;
  context.graph = graph.get();
  context.parallel = true;
  std::size_t matched = 0;
  for (auto _ : state) {
    auto out = parallel_node_scan(context, candidates, with_conditions ? &by_age : nullptr, {});
    if (out) matched = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kItems));
  state.counters["matched"] = static_cast<double>(matched);
  const char* kind = !with_conditions ? ", no condition"
                     : columnar       ? ", age condition, column filter"
                                      : ", age condition, no column filter";
  state.SetLabel(pool_label() + kind);
}
BENCHMARK(BM_ParallelNodeScan)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace parallel_regions_bench
}  // namespace tarnel::engine::cypher
