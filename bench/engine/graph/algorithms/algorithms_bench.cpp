// The graph algorithms over a generated graph of about a million edges, on the memory backend (a
// container opened into memory) and on the disk backend (a disk-graph directory): the scoped
// adjacency build, PageRank either side of the 4,096-node pool threshold and over the whole
// graph, batches of 1,000 path queries of each kind between fixed random pairs, degree,
// closeness and betweenness (sampled to 64 sources, and either side of the pool thresholds),
// k-core (stored neighbour lists on memory, lazy ones on disk), components, triangles,
// clustering coefficients, eccentricity on a 20,000-node type scope and the ready set; and,
// apart from the graph, DBSCAN and k-means on 20,000 points and geographic DBSCAN on 2,000
// places (every pair is one geodesic inverse, so 20,000 places would take minutes).
//
// The graph has TARNEL_BENCH_NODES / 5 nodes (default 200,000), each with five R edges to
// pseudo-random peers; the first 20,000 nodes have the type M, the others N. PageRank runs to its
// default tolerance (1e-6, at most 100 iterations); its scoped runs take the first 4,095 or 4,096
// nodes as their node set.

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
#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/dbscan.h"
#include "engine/graph/algorithms/eccentricity.h"
#include "engine/graph/algorithms/geographic_dbscan.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/kmeans.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/algorithms/ready_set.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/algorithms/triangles.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"

namespace tarnel::engine::algorithms {
namespace algorithms_bench {
namespace {

constexpr std::uint32_t kEdgesPerNode = 5;
constexpr std::size_t kPathQueries = 1000;
constexpr std::uint32_t kTypedScope = 20000;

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
    const char* type = i < kTypedScope ? "M" : "N";
    container.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i), Value::string("n"), type, {}});
    directory.nodes.push_back({type});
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
    auto adjacency = build_scoped_adjacency(
        graph, collect_type_scope_node_list(graph, std::nullopt, nullptr), nullptr, {});
    if (!adjacency) {
      state.SkipWithError(adjacency.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(adjacency->targets.data());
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
    // Each run builds its lists afresh, as a graph's first call does: the adjacency the graph
    // kept from the run before is dropped.
    invalidate_edge_caches(graph);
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

NodeSet first_nodes(std::int64_t count) {
  NodeSet set;
  for (std::int64_t i = 0; i < count; ++i) set.insert(static_cast<std::uint32_t>(i));
  return set;
}

enum Centrality : int { kDegree = 0, kCloseness = 1, kBetweenness = 2 };

// Arguments: backend, measure, scoped nodes (0: the whole graph), sample size (0: none).
void BM_Centrality(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  CentralityParams params;
  if (state.range(2) > 0) params.scope.nodes = first_nodes(state.range(2));
  if (state.range(3) > 0) params.sample_size = static_cast<std::uint64_t>(state.range(3));
  std::size_t scored = 0;
  for (auto _ : state) {
    auto scores = state.range(1) == kDegree      ? centrality_degree(graph, params)
                  : state.range(1) == kCloseness ? centrality_closeness(graph, params)
                                                 : centrality_betweenness(graph, params);
    if (!scores) {
      state.SkipWithError(scores.error().c_str());
      return;
    }
    scored = scores->size();
    benchmark::DoNotOptimize(scores->data());
  }
  state.counters["rows"] = static_cast<double>(scored);
}
BENCHMARK(BM_Centrality)
    ->Args({0, kDegree, 0, 0})
    ->Args({1, kDegree, 0, 0})
    // Closeness: 64 sampled sources run one after another; 4,096 sources on the pool.
    ->Args({0, kCloseness, 0, 64})
    ->Args({1, kCloseness, 0, 64})
    ->Args({0, kCloseness, 4096, 0})
    ->Args({1, kCloseness, 4096, 0})
    // Betweenness with 64 sources: sequential below 4,096 scoped nodes, pooled above.
    ->Args({0, kBetweenness, 4095, 64})
    ->Args({1, kBetweenness, 4095, 64})
    ->Args({0, kBetweenness, 0, 64})
    ->Args({1, kBetweenness, 0, 64})
    ->Unit(benchmark::kMillisecond);

enum TypedMeasure : int {
  kKCore = 0,
  kComponents = 1,
  kTriangles = 2,
  kClustering = 3,
  kEccentricity = 4,
  kReadySet = 5,
};

// Arguments: backend, measure. Eccentricity runs on the 20,000 nodes of type M, the others on the
// whole graph; the ready set counts every even node as done.
void BM_TypedMeasure(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  TypeScope scope;
  if (state.range(1) == kEccentricity) scope.node_types = std::vector<std::string>{"M"};
  NodeSet done;
  if (state.range(1) == kReadySet) {
    for (std::uint32_t i = 0; i < shape().nodes; i += 2) done.insert(i);
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    // Each run builds its lists afresh, as a graph's first call does: the adjacency the graph
    // kept from the run before is dropped.
    invalidate_edge_caches(graph);
    std::optional<std::string> error;
    auto count = [&](auto result) {
      if (!result) {
        error = result.error();
      } else if constexpr (requires { result->size(); }) {
        rows = result->size();
      } else {
        rows = 1;
      }
    };
    switch (state.range(1)) {
      case kKCore:
        count(graph_k_core(graph, scope, {}));
        break;
      case kComponents:
        count(graph_connected_components(graph, scope, {}));
        break;
      case kTriangles:
        count(graph_triangle_count(graph, scope, {}));
        break;
      case kClustering:
        count(graph_local_clustering_coefficient(graph, scope, {}));
        break;
      case kEccentricity:
        count(graph_eccentricity(graph, scope, {}));
        break;
      default:
        count(graph_ready_set(graph, std::nullopt, nullptr, done, {}));
        break;
    }
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TypedMeasure)
    ->ArgsProduct({{0, 1},
                   {kKCore, kComponents, kTriangles, kClustering, kEccentricity, kReadySet}})
    ->Unit(benchmark::kMillisecond);

std::vector<FeaturePoint> random_points(std::size_t count) {
  bench::Random random{7};
  std::vector<FeaturePoint> points(count);
  for (FeaturePoint& p : points) {
    p = {static_cast<double>(random.below(1'000'000)) / 1e6,
         static_cast<double>(random.below(1'000'000)) / 1e6};
  }
  return points;
}

// 20,000 points in the unit square; eps gives about ten neighbours a point.
void BM_Dbscan(benchmark::State& state) {
  const std::vector<FeaturePoint> points = random_points(20000);
  std::size_t noise = 0;
  for (auto _ : state) {
    const auto labels = clustering_dbscan_neighbors(points, 5, {}, 0.0126);
    noise = 0;
    for (const ClusterLabel& l : labels) noise += l.cluster == kNoiseCluster ? 1 : 0;
  }
  state.counters["noise"] = static_cast<double>(noise);
}
BENCHMARK(BM_Dbscan)->Unit(benchmark::kMillisecond);

void BM_KMeans(benchmark::State& state) {
  const std::vector<FeaturePoint> points = random_points(20000);
  for (auto _ : state) {
    const auto labels = clustering_kmeans(points, 8, 100, {});
    benchmark::DoNotOptimize(labels.data());
  }
}
BENCHMARK(BM_KMeans)->Unit(benchmark::kMillisecond);

// 2,000 places within about 10 km; eps 300 m.
void BM_GeographicDbscan(benchmark::State& state) {
  const std::vector<FeaturePoint> unit = random_points(2000);
  std::vector<GeoPoint> places;
  for (const FeaturePoint& p : unit) places.push_back({48.8 + p[0] * 0.09, 2.3 + p[1] * 0.13});
  std::size_t noise = 0;
  for (auto _ : state) {
    const auto labels = cluster_geographic_dbscan(places, 5, {}, 300.0);
    noise = 0;
    for (const ClusterLabel& l : labels) noise += l.cluster == kNoiseCluster ? 1 : 0;
  }
  state.counters["noise"] = static_cast<double>(noise);
}
BENCHMARK(BM_GeographicDbscan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace algorithms_bench
}  // namespace tarnel::engine::algorithms
