// Hop expansion over a generated graph of about a million edges: a two-hop chain and a
// variable-length reachability from the start nodes of one type, on the memory backend (a
// container opened into memory) and on the disk backend (a disk-graph directory), each run
// sequentially and with its large hops on the query pool.
//
// The graph has TARNEL_BENCH_NODES / 5 nodes (default 200,000), each with five R edges to
// pseudo-random peers; one node in a hundred has the type S and starts the patterns, so the first
// hop of a run has a frontier of about 10,000 partial matches, above the pool's threshold.
// Sequential runs set a match limit above every count, which keeps each hop on the calling thread
// without changing the matches.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/load_options.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"

namespace tarnel::engine::cypher {
namespace hop_expansion_bench {
namespace {

constexpr std::uint32_t kEdgesPerNode = 5;

struct Shape {
  std::vector<std::string> types;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
};

const Shape& shape() {
  static const Shape s = [] {
    Shape out;
    const auto nodes = static_cast<std::uint32_t>(bench::bench_node_count() / 5);
    bench::Random random{42};
    for (std::uint32_t i = 0; i < nodes; ++i) out.types.push_back(i % 100 == 0 ? "S" : "N");
    for (std::uint32_t i = 0; i < nodes; ++i) {
      for (std::uint32_t e = 0; e < kEdgesPerNode; ++e) {
        out.edges.emplace_back(i, static_cast<std::uint32_t>(random.below(nodes)));
      }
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
  for (std::size_t i = 0; i < s.types.size(); ++i) {
    container.nodes.push_back(fixtures::ContainerNode{
        Value::int64(static_cast<std::int64_t>(i)), Value::string("n"), s.types[i], {}});
    directory.nodes.push_back({s.types[i]});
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

NodePattern node(const char* variable, std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  n.variable = variable;
  n.node_type = std::move(type);
  return n;
}

EdgePattern hop(std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length = {}) {
  EdgePattern e;
  e.connection_type = "R";
  e.direction = PatternDirection::Outgoing;
  e.var_length = var_length;
  return e;
}

enum Pattern : int { kTwoHop = 0, kVariableLength = 1 };

std::vector<PatternElement> pattern(int which) {
  if (which == kTwoHop) return {node("a", "S"), hop(), node("b"), hop(), node("c")};
  return {node("a", "S"), hop(std::pair{1, 3}), node("c")};
}

// Arguments: pattern, backend (0 memory, 1 disk), pool (0 sequential, 1 pooled).
void BM_HopExpansion(benchmark::State& state) {
  const auto elements = pattern(static_cast<int>(state.range(0)));
  const DirGraph& graph = state.range(1) == 0 ? *graphs().memory : *graphs().disk;
  const bool pooled = state.range(2) == 1;
  std::size_t matches = 0;
  for (auto _ : state) {
    PatternExecutor executor;
    executor.graph = &graph;
    executor.node_refs_only = true;
    if (!pooled) executor.max_matches = std::uint64_t{1} << 40;
    auto result = execute_pattern_with_fallback(executor, elements);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    matches = result->size();
    benchmark::DoNotOptimize(result->data());
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(matches));
  state.SetLabel(std::string(state.range(0) == kTwoHop ? "two-hop" : "*1..3") +
                 (state.range(1) == 0 ? " memory" : " disk") +
                 (pooled ? " pooled" : " sequential"));
}
BENCHMARK(BM_HopExpansion)
    ->ArgsProduct({{kTwoHop, kVariableLength}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hop_expansion_bench
}  // namespace tarnel::engine::cypher
