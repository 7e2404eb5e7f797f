// The graph algorithms over a generated graph of about a million edges, on the memory backend (a
// container opened into memory) and on the disk backend (a disk-graph directory): the scoped
// adjacency build, PageRank either side of the 4,096-node pool threshold and over the whole
// graph, and batches of 1,000 path queries of each kind between fixed random pairs.
//
// The graph has TARNEL_BENCH_NODES / 5 nodes (default 200,000), each with five R edges to
// pseudo-random peers. PageRank runs to its default tolerance (1e-6, at most 100 iterations);
// its scoped runs take the first 4,095 or 4,096 nodes as their node set.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/fixtures/container_writer.h"
#include "tests/fixtures/dir_graph_writer.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::uint32_t kEdgesPerNode = 5;
constexpr std::size_t kPathQueries = 1000;

struct Shape {
  std::uint32_t nodes = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
};

const Shape& shape() {
  static const Shape s = [] {
    Shape out;
    out.nodes = static_cast<std::uint32_t>(bench::bench_node_count() / 5);
    bench::Random random{42};
    for (std::uint32_t i = 0; i < out.nodes; ++i) {
      for (std::uint32_t e = 0; e < kEdgesPerNode; ++e) {
        out.edges.emplace_back(i, static_cast<std::uint32_t>(random.below(out.nodes)));
      }
    }
    for (std::size_t q = 0; q < kPathQueries; ++q) {
      out.pairs.emplace_back(static_cast<std::uint32_t>(random.below(out.nodes)),
                             static_cast<std::uint32_t>(random.below(out.nodes)));
    }
    return out;
  }();
  return s;
}

// The graphs live as long as the process; their files are removed at exit.
struct Graphs {
  fixtures::FixtureDir dir;
  std::shared_ptr<DirGraph> memory;
  std::shared_ptr<DirGraph> disk;
};

void build(Graphs& out) {
  const Shape& s = shape();
  fixtures::ContainerDescription container;
  fixtures::DirGraphFixture directory;
  for (std::uint32_t i = 0; i < s.nodes; ++i) {
    container.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i), Value::string("n"), "N", {}});
    directory.nodes.push_back({"N"});
  }
  for (const auto& [from, to] : s.edges) {
    container.edges.push_back(fixtures::ContainerEdge{from, to, "R", {}});
    directory.edges.push_back({from, to, "R"});
  }
  const auto file = out.dir.path() / "graph.trn";
  {
    std::ofstream stream(file, std::ios::binary);
    stream << fixtures::write_container(container);
  }
  auto memory = open_graph_path(file.string(), LoadOptions{});
  if (!memory) std::abort();
  out.memory = std::move(*memory);
  const auto root = fixtures::write_dir_graph(out.dir.path() / "disk", directory);
  auto disk = load_disk_graph_dir(root);
  if (!disk) std::abort();
  out.disk = std::move(*disk);
}

Graphs& graphs() {
  static Graphs g;
  static const bool built = (build(g), true);
  (void)built;
  return g;
}

const DirGraph& graph_of(const benchmark::State& state) {
  return state.range(0) == 0 ? *graphs().memory : *graphs().disk;
}

// Argument: backend (0 memory, 1 disk).
void BM_ScopedAdjacency(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  for (auto _ : state) {
    const auto guard = arena_begin_read(graph.backend);
    auto adjacency =
        build_scoped_adjacency(graph, collect_scoped_nodes(graph, nullptr), nullptr, {});
    if (!adjacency) {
      state.SkipWithError(adjacency.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(adjacency->neighbours.data());
  }
  state.counters["edges"] = static_cast<double>(shape().edges.size());
}
BENCHMARK(BM_ScopedAdjacency)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: backend, scoped nodes (0: the whole graph).
void BM_PageRank(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  PageRankParams params;
  if (state.range(1) > 0) {
    params.scope.nodes.emplace();
    for (std::int64_t i = 0; i < state.range(1); ++i) {
      params.scope.nodes->insert(static_cast<std::uint32_t>(i));
    }
  }
  std::size_t scored = 0;
  for (auto _ : state) {
    auto scores = centrality_pagerank(graph, params);
    if (!scores) {
      state.SkipWithError(scores.error().c_str());
      return;
    }
    scored = scores->size();
    benchmark::DoNotOptimize(scores->data());
  }
  state.counters["nodes"] = static_cast<double>(scored);
}
BENCHMARK(BM_PageRank)->ArgsProduct({{0, 1}, {4095, 4096, 0}})->Unit(benchmark::kMillisecond);

enum PathKind : int { kBidirectional = 0, kAllUndirected = 1, kAllDirected = 2 };

// Arguments: backend, path kind. One iteration answers the 1,000 fixed pairs.
void BM_PathQueries(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  const auto kind = static_cast<int>(state.range(1));
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [s, t] : shape().pairs) {
      if (kind == kBidirectional) {
        const auto length = shortest_path_length_between(graph, s, t, ShortestPathOptions{});
        if (length && *length) ++found;
      } else {
        found +=
            graph_all_shortest_paths(graph, s, t, std::nullopt, {}, kind == kAllDirected).size();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["queries"] = static_cast<double>(kPathQueries);
}
BENCHMARK(BM_PathQueries)
    ->ArgsProduct({{0, 1}, {kBidirectional, kAllUndirected, kAllDirected}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnel::engine::algorithms
