// Community detection over a generated graph of about a million edges with planted communities,
// on the memory backend (a container opened into memory: the general path) and on the disk
// backend (a disk-graph directory: the storage path): Louvain, Leiden and label propagation as a
// whole, with the number of levels and the modularity reached, and Louvain level by level.
//
// The graph has TARNEL_BENCH_NODES / 10 nodes (default 100,000) in groups of 100; each node has
// nine R edges to random members of its own group and one to a random node anywhere. Modularity
// is the textbook one at half the resolution (the algorithms' penalty is γ/(4m²)), over unit
// weights.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench/engine/bench_support.h"
#include "engine/graph/algorithms/community_pass.h"
#include "engine/graph/algorithms/label_propagation.h"
#include "engine/graph/algorithms/leiden.h"
#include "engine/graph/algorithms/louvain.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"

namespace tarnel::engine::algorithms {
namespace community_bench {
namespace {

constexpr std::uint32_t kGroupSize = 100;
constexpr std::uint32_t kInside = 9;

struct Shape {
  std::uint32_t nodes = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
};

const Shape& shape() {
  static const Shape s = [] {
    Shape out;
    out.nodes = static_cast<std::uint32_t>(bench::bench_node_count() / 10);
    out.nodes -= out.nodes % kGroupSize;
    bench::Random random{7};
    for (std::uint32_t i = 0; i < out.nodes; ++i) {
      const std::uint32_t base = i - i % kGroupSize;
      for (std::uint32_t e = 0; e < kInside; ++e) {
        out.edges.emplace_back(i, base + static_cast<std::uint32_t>(random.below(kGroupSize)));
      }
      out.edges.emplace_back(i, static_cast<std::uint32_t>(random.below(out.nodes)));
    }
    return out;
  }();
  return s;
}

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

// Textbook modularity at resolution γ/2 of the final partition, over the generated unit edges.
double modularity(const CommunityResult& result, double resolution) {
  std::unordered_map<std::uint32_t, std::uint64_t> community;
  for (const NodeCommunity& e : result.final) community[e.node] = e.community;
  const double m = static_cast<double>(shape().edges.size());
  std::vector<double> inside(result.final.size(), 0.0);
  std::vector<double> degree(result.final.size(), 0.0);
  for (const auto& [s, t] : shape().edges) {
    const std::uint64_t a = community[s];
    const std::uint64_t b = community[t];
    if (a == b) inside[a] += 1.0;
    degree[a] += 1.0;
    degree[b] += 1.0;
  }
  double q = 0.0;
  for (std::size_t c = 0; c < inside.size(); ++c) {
    const double share = degree[c] / (2.0 * m);
    q += inside[c] / m - resolution / 2.0 * share * share;
  }
  return q;
}

using Algorithm = CommunityOutcome (*)(const DirGraph&, const CommunityParams&);

// Arguments: backend (0 memory, 1 disk), algorithm (0 Louvain, 1 Leiden, 2 label propagation).
void BM_Communities(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  CommunityOutcome last = CommunityResult{};
  for (auto _ : state) {
    if (state.range(1) == 2) {
      last = community_label_propagation(graph, LabelPropagationParams{});
    } else {
      const Algorithm run = state.range(1) == 0 ? community_louvain : community_leiden;
      last = run(graph, CommunityParams{});
    }
    if (!last) {
      state.SkipWithError(fmt_engine_error(last.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(last->final.data());
  }
  std::unordered_map<std::uint64_t, bool> distinct;
  for (const NodeCommunity& e : last->final) distinct[e.community] = true;
  state.counters["edges"] = static_cast<double>(shape().edges.size());
  state.counters["levels"] = static_cast<double>(last->levels.size());
  state.counters["communities"] = static_cast<double>(distinct.size());
  state.counters["modularity"] = modularity(*last, 1.0);
}
BENCHMARK(BM_Communities)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// Louvain level by level: "level<i>_ms" is the time of the pass that formed level i with its
// collapse (level 0 includes building the graph or the view), "merge_ms" the final pass that
// merged nothing. Argument: backend.
void BM_LouvainLevels(benchmark::State& state) {
  const DirGraph& graph = graph_of(state);
  std::vector<double> times;
  double last_ms = 0.0;
  for (auto _ : state) {
    times.clear();
    const auto guard = arena_begin_read(graph.backend);
    auto start = std::chrono::steady_clock::now();
    CommunityAdjacency current;
    double m = 0.0;
    std::uint64_t n = 0;
    std::uint64_t count = 0;
    if (state.range(0) == 1) {
      const CommunityStorageView view = community_storage_view(graph, std::nullopt, std::nullopt);
      auto pass = community_pass_storage(view, {}, 1.0);
      if (!pass) std::abort();
      Partition renumbered;
      std::tie(renumbered, count) = renumber_communities(*pass);
      current = aggregate_storage_graph(view, renumbered, count);
      m = view.total_weight;
      n = view.nodes.size();
    } else {
      const CommunityGraph level0 =
          build_community_graph(graph, std::nullopt, std::nullopt, nullptr);
      auto pass = community_pass(level0.adjacency, level0.total_weight, nullptr, {}, 1.0);
      if (!pass) std::abort();
      Partition renumbered;
      std::tie(renumbered, count) = renumber_communities(*pass);
      current = aggregate_community_graph(level0.adjacency, renumbered, count);
      m = level0.total_weight;
      n = level0.nodes.size();
    }
    times.push_back(elapsed_ms(start));
    bool merged = count < n;
    while (merged) {
      start = std::chrono::steady_clock::now();
      auto pass = community_pass(current, m, nullptr, {}, 1.0);
      if (!pass) std::abort();
      auto [renumbered, next] = renumber_communities(*pass);
      merged = next < current.size();
      if (merged) {
        current = aggregate_community_graph(current, renumbered, next);
        times.push_back(elapsed_ms(start));
      } else {
        last_ms = elapsed_ms(start);
      }
    }
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    state.counters[fmt::format("level{}_ms", i)] = times[i];
  }
  state.counters["merge_ms"] = last_ms;
}
BENCHMARK(BM_LouvainLevels)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace community_bench
}  // namespace tarnel::engine::algorithms
