// The loader and the expansion at the load budget's limits: expanding a type slot until its node
// limit on a graph of a million relations (memory-resident and disk storage) out, in and both
// ways, and loading 5000 nodes with 10,000 or 20,000 relations between them. With
// TARNEL_EXPANSION_GRAPH naming a graph file or directory that has a "Package" type (the package
// graph), the walk alone over it: from the node with the most relations out and the one with the
// most in, and from every Package, each with and without the DEPENDS_ON filter, in nanoseconds
// per relation walked.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/view/expansion.h"
#include "visual-core/view/load_into_view.h"

namespace tarnel::visual {
namespace expansion_bench {
namespace {

constexpr std::uint32_t kExpansionBenchNodes = 100'000;
constexpr std::uint32_t kExpansionBenchDegree = 10;  // a million relations

// splitmix64, so every run builds the same graph.
std::uint64_t expansion_bench_mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint32_t expansion_bench_peer(std::uint32_t node, std::uint32_t k) {
  return static_cast<std::uint32_t>(
      expansion_bench_mix(std::uint64_t{node} * kExpansionBenchDegree + k) % kExpansionBenchNodes);
}

std::shared_ptr<Session> expansion_bench_memory_session() {
  fixtures::ContainerDescription g;
  g.nodes.reserve(kExpansionBenchNodes);
  for (std::uint32_t i = 0; i < kExpansionBenchNodes; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{engine::Value::int64(i),
                                              engine::Value::string("person " + std::to_string(i)),
                                              "Person",
                                              {}});
  }
  g.edges.reserve(std::size_t{kExpansionBenchNodes} * kExpansionBenchDegree);
  for (std::uint32_t i = 0; i < kExpansionBenchNodes; ++i) {
    for (std::uint32_t k = 0; k < kExpansionBenchDegree; ++k) {
      g.edges.push_back(fixtures::ContainerEdge{i, expansion_bench_peer(i, k), "KNOWS", {}});
    }
  }
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  if (!graph) return nullptr;
  auto session = session_from_graph(*graph, "bench", 3600);
  return session ? *session : nullptr;
}

std::shared_ptr<Session> expansion_bench_disk_session(const fixtures::FixtureDir& dir) {
  fixtures::DirGraphFixture g;
  g.nodes.assign(kExpansionBenchNodes, {"Person"});
  g.edges.reserve(std::size_t{kExpansionBenchNodes} * kExpansionBenchDegree);
  for (std::uint32_t i = 0; i < kExpansionBenchNodes; ++i) {
    for (std::uint32_t k = 0; k < kExpansionBenchDegree; ++k) {
      g.edges.push_back({i, expansion_bench_peer(i, k), "KNOWS"});
    }
  }
  fixtures::write_dir_graph(dir.path() / "disk", g);
  auto graph = engine::open_graph_path((dir.path() / "disk").string(), {});
  if (!graph) return nullptr;
  auto session = session_from_graph(*graph, "bench", 3600);
  return session ? *session : nullptr;
}

// Expands the "Person" type slot in the direction `state.range(0)` (0 out, 1 in, 2 both) with the
// largest limit (5000) on a fresh copy of the initial view, walk and load included. The relations
// are stored grouped by source, so the outgoing walk reads them in storage order and the incoming
// walk meets them scattered.
void run_type_expansion(benchmark::State& state, const std::shared_ptr<Session>& session) {
  if (!session) {
    state.SkipWithError("the graph did not open");
    return;
  }
  const auto initial = session_clone_view(*session);
  ExpandRequest request;
  request.slot = initial->slots.type_slots.at("Person");
  constexpr EdgeDirection kDirections[] = {EdgeDirection::Out, EdgeDirection::In,
                                           EdgeDirection::Both};
  request.direction = kDirections[state.range(0)];
  request.limit = 5000;
  std::size_t nodes = 0;
  std::size_t edges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = session_with_view(*session, shared_view_clone(*initial));
    state.ResumeTiming();
    auto slice = expand_slot(*copy, request);
    if (!slice) {
      state.SkipWithError(core_error_display(slice.error()).c_str());
      return;
    }
    nodes = slice->slice.nodes.size();
    edges = slice->slice.link_bound.returned;
    benchmark::DoNotOptimize(slice);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["relations"] = static_cast<double>(edges);
}

void BM_ExpandTypeSlotToLimitMemory(benchmark::State& state) {
  static const std::shared_ptr<Session> session = expansion_bench_memory_session();
  run_type_expansion(state, session);
}

void BM_ExpandTypeSlotToLimitDisk(benchmark::State& state) {
  static const fixtures::FixtureDir dir;
  static const std::shared_ptr<Session> session = expansion_bench_disk_session(dir);
  run_type_expansion(state, session);
}

// Loads the 5000 nodes of a graph with `state.range(0)` relations offered between them (ring
// neighbours at growing distances, so none repeats), kind query, into a fresh copy of the view.
void BM_LoadIntoView(benchmark::State& state) {
  static const std::shared_ptr<Session> session = [] {
    fixtures::ContainerDescription g;
    for (std::uint32_t i = 0; i < 5000; ++i) {
      g.nodes.push_back(fixtures::ContainerNode{
          engine::Value::int64(i), engine::Value::string("n" + std::to_string(i)), "Item", {}});
    }
    auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    if (!graph) return std::shared_ptr<Session>();
    auto opened = session_from_graph(*graph, "bench", 3600);
    return opened ? *opened : std::shared_ptr<Session>();
  }();
  if (!session) {
    state.SkipWithError("the graph did not open");
    return;
  }
  std::vector<std::uint32_t> nodes(5000);
  for (std::uint32_t i = 0; i < 5000; ++i) nodes[i] = i;
  std::vector<LoadRelation> relations;
  const auto count = static_cast<std::uint32_t>(state.range(0));
  for (std::uint32_t id = 0; id < count; ++id) {
    relations.push_back({id, id % 5000, (id % 5000 + 1 + id / 5000) % 5000, "R"});
  }
  const auto initial = session_clone_view(*session);
  std::string outcome = "loaded";
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = session_with_view(*session, shared_view_clone(*initial));
    state.ResumeTiming();
    auto slice = session_load_into_view(*copy, MutationKind::Query, nodes, relations,
                                        {5000, 5000, false}, 0);
    // The refusal at the whole-view measure comes after all the work; it is the budget's answer.
    if (!slice) outcome = core_error_display(slice.error());
    benchmark::DoNotOptimize(slice);
  }
  state.SetLabel(outcome);
}

BENCHMARK(BM_ExpandTypeSlotToLimitMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandTypeSlotToLimitDisk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntoView)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace expansion_bench
}  // namespace tarnel::visual

namespace tarnel::visual {
namespace expansion_file_bench {
namespace {

// The graph file named by TARNEL_EXPANSION_GRAPH, opened once.
const std::shared_ptr<engine::DirGraph>& file_graph() {
  static const std::shared_ptr<engine::DirGraph> graph = []() -> std::shared_ptr<engine::DirGraph> {
    const char* path = std::getenv("TARNEL_EXPANSION_GRAPH");
    if (path == nullptr) return nullptr;
    auto opened = engine::open_graph_path(path, {});
    return opened ? *opened : nullptr;
  }();
  return graph;
}

// The live node with the most relations in `dir`.
std::uint32_t busiest_node(const engine::DirGraph& graph, engine::Direction dir) {
  std::uint32_t best = 0;
  std::uint64_t most = 0;
  const std::uint64_t bound = engine::backend_node_bound(graph.backend);
  for (std::uint32_t n = 0; n < bound; ++n) {
    auto count = engine::storage_count_node_edges(graph.backend, n, dir, std::nullopt, std::nullopt,
                                                  engine::Deadline::none());
    if (count && *count > most) {
      most = *count;
      best = n;
    }
  }
  return best;
}

void run_file_walk(benchmark::State& state, bool type_walk, EdgeDirection direction,
                   std::optional<std::string> relationship) {
  const auto& graph = file_graph();
  if (!graph) {
    state.SkipWithError("TARNEL_EXPANSION_GRAPH names no graph");
    return;
  }
  const engine::Direction dir =
      direction == EdgeDirection::In ? engine::Direction::Incoming : engine::Direction::Outgoing;
  static std::map<int, std::uint32_t> busiest;
  const int key = dir == engine::Direction::Incoming ? 1 : 0;
  if (!busiest.contains(key)) busiest[key] = busiest_node(*graph, dir);
  ExpandRequest request;
  request.direction = direction;
  request.relationship = relationship;
  std::uint64_t relations = 0;
  for (auto _ : state) {
    ExpansionSources sources =
        type_walk ? ExpansionSources::members(*type_member_walk(graph->type_index, "Package"))
                  : ExpansionSources::single(busiest[key]);
    auto result = expansion_walk(*graph, request, std::move(sources), engine::CallDeadline{});
    if (!result) {
      state.SkipWithError(core_error_display(result.error()).c_str());
      return;
    }
    relations = result->relation_total;
    benchmark::DoNotOptimize(result);
  }
  state.counters["relations"] = static_cast<double>(relations);
  state.counters["ns_per_relation"] = benchmark::Counter(
      static_cast<double>(relations),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FileNodeOut(benchmark::State& s) { run_file_walk(s, false, EdgeDirection::Out, {}); }
void BM_FileNodeIn(benchmark::State& s) { run_file_walk(s, false, EdgeDirection::In, {}); }
void BM_FileNodeInDep(benchmark::State& s) {
  run_file_walk(s, false, EdgeDirection::In, "DEPENDS_ON");
}
void BM_FileNodeOutDep(benchmark::State& s) {
  run_file_walk(s, false, EdgeDirection::Out, "DEPENDS_ON");
}
void BM_FileTypeOut(benchmark::State& s) { run_file_walk(s, true, EdgeDirection::Out, {}); }
void BM_FileTypeIn(benchmark::State& s) { run_file_walk(s, true, EdgeDirection::In, {}); }
void BM_FileTypeOutDep(benchmark::State& s) {
  run_file_walk(s, true, EdgeDirection::Out, "DEPENDS_ON");
}
void BM_FileTypeInDep(benchmark::State& s) {
  run_file_walk(s, true, EdgeDirection::In, "DEPENDS_ON");
}
BENCHMARK(BM_FileNodeOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileNodeIn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileNodeOutDep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileNodeInDep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileTypeOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTypeIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTypeOutDep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTypeInDep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace expansion_file_bench
}  // namespace tarnel::visual
