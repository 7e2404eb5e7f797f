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
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace {

// Builds a synthetic graph of T nodes, turns the query text into either its parsed clauses or a
// single fused clause, and times running that plan. Both backends receive the same x and g values,
// so their timings compare storage and not data. Graph and plan are prepared once per benchmark
// call, outside the timed loop, and each iteration runs them with a new executor. The filter x >
// 100 keeps 899 of every 1000 consecutive nodes, spread over at most 16 groups.
constexpr char kQuery[] =
    "MATCH (n:T) WHERE n.x > 100 RETURN n.g AS g, count(*) AS c, sum(n.x) AS s, avg(n.x) AS a, "
    "max(n.x) AS m";

std::unique_ptr<DirGraph> graph_of(std::uint64_t nodes, bool mapped) {
  const InternedKey type = InternedKey::of("T");
  const InternedKey x = InternedKey::of("x");
  const InternedKey g = InternedKey::of("g");
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  if (!mapped) {
    StableGraph slots;
    for (std::uint64_t i = 0; i < nodes; ++i) {
      NodeRecord r;
      r.id = Value::int64(static_cast<std::int64_t>(i));
      r.node_type = type;
      OwnProperties own;
      // Node 1117 gets x = 117 and g = "g13", so it passes the filter; node 1017 gets x = 17 and
      // is dropped.
      own.emplace(x, Value::int64(static_cast<std::int64_t>(i % 1000)));
      own.emplace(g, Value::string("g" + std::to_string(i % 16)));
      r.properties = std::move(own);
      slots.add_node(std::move(r));
    }
    graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  } else {
    // One column store holds the properties of all the nodes, and each node record carries just
    // its row number.
    auto store = std::make_shared<ColumnStore>();
    store->schema = std::make_shared<TypeSchema>();
    store->row_count = static_cast<std::uint32_t>(nodes);
    (void)column_store_add_column(*store, x, "int64");
    (void)column_store_add_column(*store, g, "string");
    MappedGraph m;
    for (std::uint64_t i = 0; i < nodes; ++i) {
      const auto row = static_cast<std::uint32_t>(i);
      (void)column_store_set_property(*store, row, x,
                                      Value::int64(static_cast<std::int64_t>(i % 1000)), "int64");
      (void)column_store_set_property(*store, row, g, Value::string("g" + std::to_string(i % 16)),
                                      "string");
      NodeRecord r;
      r.node_type = type;
      // Rows are numbered in the order nodes are added, so row i must hold the values of node i.
      r.properties = ColumnarRow{row};
      m.graph.add_node(std::move(r));
      m.node_index_list.push_back(row);
    }
    // The store is filed under the node type's key, the same type each record carries.
    m.column_stores[type.value()] = store;
    graph->backend = GraphBackend::mapped(std::move(m));
  }
  std::vector<std::uint32_t> all(nodes);
  for (std::uint64_t i = 0; i < nodes; ++i) all[i] = static_cast<std::uint32_t>(i);
  // The backend is filled directly, so the list of T nodes has to be entered by hand, covering
  // every index from 0 to nodes - 1.
  graph->type_index.live["T"] = {std::make_shared<const std::vector<std::uint32_t>>(all)};
  // The keys above were made without this graph's interner, so the names are registered here.
  for (const char* name : {"T", "x", "g"}) (void)graph->interner.intern(name);
  return graph;
}

// The query, or its MATCH, WHERE and RETURN as one fused clause.
CypherQuery plan(bool fused) {
  CypherQuery query = *tokenize_and_parse(kQuery);
  if (!fused) return query;
  Clause::FusedNodeScanAggregate clause;
  // The positions follow the clause order in kQuery; std::get throws if a clause there is of
  // another kind.
  clause.match_clause = std::get<Clause::Match>(query.clauses[0].kind).clause;
  clause.where_predicate = std::get<Clause::Where>(query.clauses[1].kind).clause.predicate;
  clause.return_clause = std::get<Clause::Return>(query.clauses[2].kind).clause;
  // The parts must be copied out first, because this destroys the three clauses they come from.
  // The fused clause then takes their place at the front.
  query.clauses.erase(query.clauses.begin(), query.clauses.begin() + 3);
  query.clauses.insert(query.clauses.begin(), Clause(std::move(clause)));
  return query;
}

void BM_NodeScanAggregate(benchmark::State& state) {
  const std::uint64_t n = bench::bench_node_count();
  const auto graph = graph_of(n, state.range(0) == 1);
  const CypherQuery query = plan(state.range(1) == 1);
  const QueryParams params;
  for (auto _ : state) {
    auto executor = new_cypher_executor(*graph, params, Deadline::none());
    executor->parallel = state.range(2) == 1;
    auto result = run_query(*executor, query, std::nullopt);
    if (!result) {
      state.SkipWithError("query failed");
      // The loop has to be left by hand, as SkipWithError does not end it.
      break;
    }
    benchmark::DoNotOptimize(result->rows.size());
  }
  // Counts nodes in the graph, not those passing the filter, so rates compare across all eight
  // argument combinations.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_NodeScanAggregate)
    ->ArgNames({"mapped", "fused", "parallel"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnel::engine::cypher
