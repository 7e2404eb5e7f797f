// The graph algorithms alone, without the query around their CALL, on the DEPENDS_ON subgraph of
// a package graph written by tools/package_graph: TARNEL_PACKAGE_GRAPH names the graph (the .trn
// container or the directory). Without it every benchmark here is skipped. The figures pair with
// bench/algorithms_vs_igraph.py, which times the same algorithms through their CALL.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/algorithms/triangles.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/open_graph.h"

namespace tarnel::engine::bench {
namespace package_graph_algorithms_bench {
namespace package_graph_algorithms_bench {
namespace {

using algorithms::SetScope;
using algorithms::TypeScope;

const std::shared_ptr<DirGraph>* package_graph() {
  static const std::shared_ptr<DirGraph> graph = [] {
    const char* path = std::getenv("TARNEL_PACKAGE_GRAPH");
    if (path == nullptr || *path == '\0') return std::shared_ptr<DirGraph>();
    auto opened = open_graph_path(path, LoadOptions{});
    return opened ? *opened : std::shared_ptr<DirGraph>();
  }();
  return graph ? &graph : nullptr;
}

TypeScope depends_on_types() {
  TypeScope scope;
  scope.node_types = std::vector<std::string>{"Package"};
  scope.connection_types = ConnectionTypeKeys{InternedKey::of("DEPENDS_ON")};
  return scope;
}

template <class Run>
void run_on_package_graph(benchmark::State& state, Run run) {
  const auto* graph = package_graph();
  if (graph == nullptr) {
    state.SkipWithError("TARNEL_PACKAGE_GRAPH names no graph that opens");
    return;
  }
  for (auto _ : state) {
    // Each run builds its lists afresh, as a graph's first call does: the adjacency the graph
    // kept from the run before is dropped.
    invalidate_edge_caches(**graph);
    auto result = run(**graph);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_PackagePagerank(benchmark::State& state) {
  run_on_package_graph(state, [](const DirGraph& graph) {
    algorithms::PageRankParams params;
    algorithms::NodeSet packages;
    if (const auto list = type_index_lookup(graph.type_index, "Package")) {
      for (const std::uint32_t node : *list) packages.insert(node);
    }
    params.scope =
        SetScope{std::move(packages), std::vector<std::string>{"DEPENDS_ON"}, std::nullopt};
    return algorithms::centrality_pagerank(graph, params);
  });
}
BENCHMARK(BM_PackagePagerank)->Unit(benchmark::kMillisecond);

void BM_PackageComponents(benchmark::State& state) {
  run_on_package_graph(state, [](const DirGraph& graph) {
    return algorithms::graph_connected_components(graph, depends_on_types(), CallDeadline{});
  });
}
BENCHMARK(BM_PackageComponents)->Unit(benchmark::kMillisecond);

void BM_PackageKCore(benchmark::State& state) {
  run_on_package_graph(state, [](const DirGraph& graph) {
    return algorithms::graph_k_core(graph, depends_on_types(), CallDeadline{});
  });
}
BENCHMARK(BM_PackageKCore)->Unit(benchmark::kMillisecond);

void BM_PackageTriangles(benchmark::State& state) {
  run_on_package_graph(state, [](const DirGraph& graph) {
    return algorithms::graph_triangle_count(graph, depends_on_types(), CallDeadline{});
  });
}
BENCHMARK(BM_PackageTriangles)->Unit(benchmark::kMillisecond);

void BM_PackageClustering(benchmark::State& state) {
  run_on_package_graph(state, [](const DirGraph& graph) {
    return algorithms::graph_local_clustering_coefficient(graph, depends_on_types(),
                                                          CallDeadline{});
  });
}
BENCHMARK(BM_PackageClustering)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace package_graph_algorithms_bench
}  // namespace package_graph_algorithms_bench
}  // namespace tarnel::engine::bench
