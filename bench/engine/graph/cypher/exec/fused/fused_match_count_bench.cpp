// Grouped counts over a million edges: MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) (the
// stored per-node edge counts) and the same with a typed far node (each city counted from its
// edges), fused against the unfused MATCH ... RETURN, on the memory, mapped and disk backends;
// and the same counts grouped in a WITH (MATCH ... WITH c, count(*) AS n RETURN c, n), whose fused
// clause counts from the stored per-node counts or, with a typed peer, from the edges themselves
// on the disk backend and per city elsewhere.
//
// Arguments: backend (0 memory, 1 mapped, 2 disk), fused (0 or 1), typed far node (0 or 1).
// TARNEL_BENCH_NODES sets the edge count (a million by default); there are a hundredth as many
// cities and a tenth as many persons.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine::cypher {
namespace fused_match_count_bench {
namespace {

constexpr char kBareQuery[] = "MATCH (c:City)<-[:LIVES_IN]-(p) RETURN c, count(*) AS n";
constexpr char kTypedQuery[] = "MATCH (c:City)<-[:LIVES_IN]-(p:Person) RETURN c, count(*) AS n";
constexpr char kBareWithQuery[] =
    "MATCH (c:City)<-[:LIVES_IN]-(p) WITH c, count(*) AS n RETURN c, n";
constexpr char kTypedWithQuery[] =
    "MATCH (c:City)<-[:LIVES_IN]-(p:Person) WITH c, count(*) AS n RETURN c, n";

struct BenchGraph {
  fixtures::FixtureDir dir;
  std::unique_ptr<DirGraph> graph;
};

std::unique_ptr<BenchGraph> graph_of(std::uint64_t edges, int backend) {
  const std::uint64_t cities = std::max<std::uint64_t>(1, edges / 100);
  const std::uint64_t persons = std::max<std::uint64_t>(1, edges / 10);
  const InternedKey person = InternedKey::of("Person");
  const InternedKey city = InternedKey::of("City");
  const InternedKey lives_in = InternedKey::of("LIVES_IN");
  bench::Random random{42};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(edges);
  for (std::uint64_t e = 0; e < edges; ++e) {
    pairs.emplace_back(static_cast<std::uint32_t>(random.below(persons)),
                       static_cast<std::uint32_t>(persons + random.below(cities)));
  }
  auto out = std::make_unique<BenchGraph>();
  out->graph.reset(new DirGraph(new_graph()));
  const auto type_of = [&](std::uint64_t n) { return n < persons ? person : city; };
  if (backend == 2) {
    std::vector<fixtures::SlotRecord> slots;
    for (std::uint64_t n = 0; n < persons + cities; ++n) {
      slots.push_back({type_of(n).value(), static_cast<std::uint32_t>(n), 1});
    }
    std::vector<fixtures::CsrEdge> csr;
    csr.reserve(edges);
    for (const auto& [s, t] : pairs) csr.push_back({s, t, lives_in.value()});
    const fixtures::CsrArrays arrays = fixtures::build_csr(slots, csr, false);
    fixtures::write_csr_files(out->dir.path(), arrays);
    DiskCsrCounts counts;
    counts.node_slots_len = arrays.node_slots.size();
    counts.out_offsets_len = arrays.out_offsets.size();
    counts.out_edges_len = arrays.out_edges.size();
    counts.in_offsets_len = arrays.in_offsets.size();
    counts.in_edges_len = arrays.in_edges.size();
    counts.edge_endpoints_len = arrays.edge_endpoints.size();
    counts.next_edge_idx = static_cast<std::uint32_t>(arrays.edge_endpoints.size());
    auto loaded = load_disk_csr(out->dir.path(), counts, out->dir.path() / "cache");
    if (!loaded) return nullptr;
    auto disk = std::make_unique<DiskGraph>();
    disk->arrays = std::move(*loaded);
    disk->directory = out->dir.path();
    disk->node_count = persons + cities;
    disk->edge_count = edges;
    disk->next_edge_idx = static_cast<std::uint32_t>(edges);
    out->graph->backend = GraphBackend::disk(std::move(disk));
  } else {
    StableGraph slots;
    for (std::uint64_t n = 0; n < persons + cities; ++n) {
      NodeRecord r;
      r.node_type = type_of(n);
      r.set_id(Value::int64(static_cast<std::int64_t>(n)));
      slots.add_node(std::move(r));
    }
    for (const auto& [s, t] : pairs) (void)slots.add_edge(s, t, EdgeRecord{{}, lives_in});
    if (backend == 0) {
      out->graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
    } else {
      MappedGraph m;
      m.graph = std::move(slots);
      for (std::uint64_t n = 0; n < persons + cities; ++n) {
        m.node_index_list.push_back(static_cast<std::uint32_t>(n));
      }
      out->graph->backend = GraphBackend::mapped(std::move(m));
    }
  }
  std::vector<std::uint32_t> person_list(persons);
  std::vector<std::uint32_t> city_list(cities);
  for (std::uint64_t n = 0; n < persons; ++n) person_list[n] = static_cast<std::uint32_t>(n);
  for (std::uint64_t n = 0; n < cities; ++n) city_list[n] = static_cast<std::uint32_t>(persons + n);
  out->graph->type_index.live["Person"] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::move(person_list))};
  out->graph->type_index.live["City"] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::move(city_list))};
  for (const char* name : {"Person", "City", "LIVES_IN"}) (void)out->graph->interner.intern(name);
  return out;
}

// The query, or its MATCH and RETURN as one fused clause.
CypherQuery plan(bool fused, bool typed) {
  CypherQuery query = *tokenize_and_parse(typed ? kTypedQuery : kBareQuery);
  if (!fused) return query;
  Clause::FusedMatchReturnAggregate clause;
  clause.match_clause = std::get<Clause::Match>(query.clauses[0].kind).clause;
  clause.return_clause = std::get<Clause::Return>(query.clauses[1].kind).clause;
  query.clauses.erase(query.clauses.begin(), query.clauses.begin() + 2);
  query.clauses.insert(query.clauses.begin(), Clause(std::move(clause)));
  return query;
}

// Runs the plan over the graph of the state's backend argument.
void run_plan(benchmark::State& state, CypherQuery (*make)(bool fused, bool typed)) {
  const std::uint64_t edges = bench::bench_node_count();
  const auto bench_graph = graph_of(edges, static_cast<int>(state.range(0)));
  if (!bench_graph) {
    state.SkipWithError("graph not built");
    return;
  }
  const CypherQuery query = make(state.range(1) == 1, state.range(2) == 1);
  const QueryParams params;
  for (auto _ : state) {
    auto executor = new_cypher_executor(*bench_graph->graph, params, Deadline::none());
    auto result = run_query(*executor, query, std::nullopt);
    if (!result) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(result->rows.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edges));
}

void BM_FusedGroupedCounts(benchmark::State& state) { run_plan(state, plan); }
BENCHMARK(BM_FusedGroupedCounts)
    ->ArgNames({"backend", "fused", "typed"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The query grouped in a WITH, or its MATCH and WITH as one fused clause.
CypherQuery with_plan(bool fused, bool typed) {
  CypherQuery query = *tokenize_and_parse(typed ? kTypedWithQuery : kBareWithQuery);
  if (!fused) return query;
  Clause::FusedMatchWithAggregate clause;
  clause.match_clause = std::get<Clause::Match>(query.clauses[0].kind).clause;
  clause.with_clause = std::get<Clause::With>(query.clauses[1].kind).clause;
  query.clauses.erase(query.clauses.begin(), query.clauses.begin() + 2);
  query.clauses.insert(query.clauses.begin(), Clause(std::move(clause)));
  return query;
}

void BM_FusedWithGroupedCounts(benchmark::State& state) { run_plan(state, with_plan); }
BENCHMARK(BM_FusedWithGroupedCounts)
    ->ArgNames({"backend", "fused", "typed"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fused_match_count_bench
}  // namespace tarnel::engine::cypher
