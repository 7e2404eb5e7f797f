// The loader and the expansion at the load budget's limits: expanding a type slot until its node
// limit on a graph of a million relations (memory-resident and disk storage), and loading 5000
// nodes with 10,000 or 20,000 relations between them.

#include <benchmark/benchmark.h>

#include <memory>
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

// Expands the "Person" type slot in both directions with the largest limit (5000) on a fresh
// copy of the initial view, walk and load included.
void run_type_expansion(benchmark::State& state, const std::shared_ptr<Session>& session) {
  if (!session) {
    state.SkipWithError("the graph did not open");
    return;
  }
  const auto initial = session_clone_view(*session);
  ExpandRequest request;
  request.slot = initial->slots.type_slots.at("Person");
  request.direction = EdgeDirection::Both;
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

BENCHMARK(BM_ExpandTypeSlotToLimitMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandTypeSlotToLimitDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntoView)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace expansion_bench
}  // namespace tarnel::visual
