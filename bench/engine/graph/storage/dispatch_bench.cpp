// Neighbour walks and typed edge counts through the storage dispatch over a generated graph of a
// million edges, on the memory, mapped and disk backends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {
namespace dispatch_bench {
namespace {

// Loads one generated edge list into three backends and times the same storage calls on each, so
// the figures can be compared. edges() feeds slot_graph, which fills the memory and mapped
// backends, and disk_graph, which lays the edges out as CSR arrays. backend() builds all three on
// its first call, before any timed loop, and both benchmarks share them for the rest of the
// process.
constexpr std::uint32_t kNodes = 100'000;
constexpr std::uint32_t kEdges = 1'000'000;
constexpr std::uint64_t kTypes = 8;

struct Edge {
  std::uint32_t source, target;
  std::uint64_t type;
};

const std::vector<Edge>& edges() {
  static const std::vector<Edge> list = [] {
    // The fixed seed gives the same graph on each run with a given standard library.
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::uint32_t> node(0, kNodes - 1);
    std::uniform_int_distribution<std::uint64_t> type(1, kTypes);
    std::vector<Edge> out(kEdges);
    // Braces evaluate left to right, so the source, target and type draws have a defined order.
    for (auto& e : out) e = {node(rng), node(rng), type(rng)};
    return out;
  }();
  return list;
}

StableGraph slot_graph() {
  StableGraph g;
  for (std::uint32_t n = 0; n < kNodes; ++n) {
    NodeRecord r;
    r.node_type = InternedKey(n % 3);
    r.set_own_properties(OwnProperties{});
    g.add_node(std::move(r));
  }
  // Edges name their nodes by index, so all nodes are added first.
  for (const auto& e : edges()) (void)g.add_edge(e.source, e.target, {{}, InternedKey(e.type)});
  return g;
}

// The CSR arrays of the same graph, entries sorted by type, held in memory.
std::unique_ptr<DiskGraph> disk_graph() {
  auto g = std::make_unique<DiskGraph>();
  std::vector<NodeSlot> slots(kNodes);
  for (std::uint32_t n = 0; n < kNodes; ++n) slots[n] = {n % 3, n, 1};
  std::vector<EdgeEndpoint> endpoints;
  std::vector<std::vector<std::pair<std::uint64_t, CsrEntry>>> out(kNodes), in(kNodes);
  for (std::uint32_t i = 0; i < kEdges; ++i) {
    const auto& e = edges()[i];
    endpoints.push_back({e.source, e.target, e.type});
    // The entry keeps i, the edge's position in endpoints, so sorting the lists later doesn't lose
    // which edge it belongs to.
    out[e.source].push_back({e.type, {e.target, i}});
    in[e.target].push_back({e.type, {e.source, i}});
  }
  const auto lay_out = [](auto& lists, MmapOrVec<std::uint64_t>& offsets,
                          MmapOrVec<CsrEntry>& entries) {
    // List n fills entries o[n] up to o[n + 1], so lists of 2, 0 and 3 entries give offsets 0, 2,
    // 2, 5. The leading 0 makes one more offset than nodes.
    std::vector<std::uint64_t> o{0};
    std::vector<CsrEntry> v;
    for (auto& list : lists) {
      // Stable, so entries of equal type stay in edge order.
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [_, entry] : list) v.push_back(entry);
      o.push_back(v.size());
    }
    offsets = MmapOrVec<std::uint64_t>(std::move(o));
    entries = MmapOrVec<CsrEntry>(std::move(v));
  };
  g->arrays.node_slots = MmapOrVec<NodeSlot>(std::move(slots));
  g->arrays.edge_endpoints = MmapOrVec<EdgeEndpoint>(std::move(endpoints));
  lay_out(out, g->arrays.out_offsets, g->arrays.out_edges);
  lay_out(in, g->arrays.in_offsets, g->arrays.in_edges);
  g->next_edge_idx = kEdges;
  // Holds because lay_out sorted both directions; without that sort this flag must not be true.
  g->csr_sorted_by_type = true;
  g->has_tombstones = false;
  return g;
}

const GraphBackend& backend(int kind) {
  static const GraphBackend memory =
      GraphBackend::memory(memory_graph_from_stable_graph(slot_graph()));
  static const GraphBackend mapped = [] {
    MappedGraph m;
    m.graph = slot_graph();
    return GraphBackend::mapped(std::move(m));
  }();
  static const GraphBackend disk = GraphBackend::disk(disk_graph());
  // Any kind other than 0 or 1 selects disk.
  return kind == 0 ? memory : kind == 1 ? mapped : disk;
}

void BM_NeighbourWalk(benchmark::State& state) {
  const GraphBackend& b = backend(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint32_t n = 0; n < kNodes; ++n) {
      for (const auto peer : storage_neighbors(b, n, Direction::Outgoing)) sum += peer;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEdges);
}

void BM_TypedCount(benchmark::State& state) {
  const GraphBackend& b = backend(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint32_t n = 0; n < kNodes; ++n) {
      // Type 3 is within the generated 1 to 8, so of about ten outgoing edges per node roughly
      // 1.25 match.
      sum +=
          *storage_count_node_edges(b, n, Direction::Outgoing, 3, std::nullopt, Deadline::none());
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts one item per node, as each node costs one call, whereas the walk above counts edges.
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// 0 = memory, 1 = mapped, 2 = disk.
BENCHMARK(BM_NeighbourWalk)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCount)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dispatch_bench
}  // namespace tarnel::engine
