/*
 * Times the type catalogue build at three sizes of the core type set. A synthetic graph is filled
 * once per run, directly through its type index, parent types and connectivity triples, without
 * adding node records. The timed loop then builds the catalogue from that same graph again and
 * again, and the counters report how much of it the last build kept.
 */
#include "visual-core/session/type_catalogue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"

namespace tarnel::visual {
namespace type_catalogue_bench {
namespace {

constexpr std::size_t kBenchTypes = 20'000;
constexpr std::size_t kBenchPairs = 200'000;
constexpr std::size_t kBenchRelationships = 10;

std::string bench_type_name(std::size_t i) { return "NodeType_" + std::to_string(i); }

// 20,000 node types of 1 to 64 members, the first `core` of them core types and the rest
// supporting ones, and 200,000 distinct (source, relationship, target) triples among them.
void fill_catalogue_graph(engine::DirGraph& graph, std::size_t core) {
  std::uint32_t next_node = 0;
  for (std::size_t i = 0; i < kBenchTypes; ++i) {
    // The multiplier is odd, so any 64 consecutive types take each size from 1 to 64 once; type 1
    // gets 1 + 49 = 50 members.
    const std::uint32_t members = 1 + static_cast<std::uint32_t>((i * 2'654'435'761ULL) % 64);
    std::vector<std::uint32_t> nodes(members);
    // Ids run on from type to type, so no node belongs to two types.
    for (std::uint32_t& node : nodes) node = next_node++;
    const std::string name = bench_type_name(i);
    graph.type_index.live[name] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes))};
    // Having a parent is what makes a type a supporting one here. With core at 20,000 no type gets
    // one.
    if (i >= core) graph.parent_types->emplace(name, "Root");
  }
  std::vector<engine::ConnectivityTriple> triples;
  triples.reserve(kBenchPairs);
  for (std::size_t i = 0; i < kBenchPairs; ++i) {
    const std::size_t round = i / kBenchTypes;
    const std::size_t source = i % kBenchTypes;
    // Each round visits every source once under one relationship, so the ten rounds cannot repeat
    // a triple. For i = 20,001 the round is 1, the source 1 and the target 7 + 1,237 + 3 = 1,247,
    // with a count of 504.
    const std::size_t target = (source * 7 + round * 1'237 + 3) % kBenchTypes;
    triples.push_back({bench_type_name(source),
                       "REL_" + std::to_string(round % kBenchRelationships),
                       bench_type_name(target), 1 + (i * 40'503ULL) % 1'000});
  }
  engine::install_type_connectivity(graph, std::move(triples));
}

// Arg: the number of core types, which decides the tier: 100 "compact" (every type listed, cut
// by the byte budget), 1000 "top-types" (50 kept), 20,000 "summary" (none kept).
void BM_TypeCatalogueBuild(benchmark::State& state) {
  engine::DirGraph graph = engine::new_graph();
  fill_catalogue_graph(graph, static_cast<std::size_t>(state.range(0)));
  std::size_t shown_types = 0;
  std::size_t shown_pairs = 0;
  for (auto _ : state) {
    // A new table for each pass, so that nothing one build leaves in it reaches the next.
    SlotTable slots;
    auto catalogue = type_catalogue_build(graph, slots);
    if (!catalogue) {
      state.SkipWithError("the catalogue build failed");
      break;
    }
    shown_types = catalogue->meta.nodes.size();
    shown_pairs = catalogue->meta.edges.size();
    benchmark::DoNotOptimize(catalogue->points.data());
  }
  state.counters["types_shown"] = static_cast<double>(shown_types);
  state.counters["pairs_shown"] = static_cast<double>(shown_pairs);
  // Counts the types and pairs offered to the build, not those shown, so the rates of the three
  // tiers stay comparable.
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(kBenchTypes + kBenchPairs));
}
BENCHMARK(BM_TypeCatalogueBuild)->Arg(100)->Arg(1'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace type_catalogue_bench
}  // namespace tarnel::visual
