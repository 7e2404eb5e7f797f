// Encoding the two large frame groups: a shared update at the load limits (5000 loaded nodes with
// typed keys, 20000 links) and a meta-graph of 200,000 type slots.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "visual-core/shared/meta_graph_publication.h"
#include "visual-core/shared/shared_update.h"

namespace tarnel::visual {
namespace publication_bench {
namespace {

constexpr std::uint32_t kPublicationBenchNodes = 5'000;
constexpr std::uint32_t kPublicationBenchLinks = 20'000;
constexpr std::uint32_t kPublicationBenchTypeSlots = 200'000;

struct PublicationBenchUpdate {
  SharedWireMeta meta;
  std::vector<float> points;
  std::vector<float> links;
};

PublicationBenchUpdate publication_bench_update() {
  PublicationBenchUpdate update;
  GraphSliceMeta& slice = update.meta.snapshot.slice;
  update.meta.snapshot.stamp = {"1700000000-42-1", "17"};
  const std::uint32_t slots = kPublicationBenchNodes + 2;
  for (std::uint32_t i = 0; i < kPublicationBenchNodes; ++i) {
    SliceNode node;
    node.handle = {"1700000000-42-1", i};
    node.typed_key = RecordCell::value(TypedValue::string("key-" + std::to_string(i)));
    node.slot = i + 2;
    node.node_id = i;
    node.node_type = i % 2 == 0 ? "Person" : "City";
    node.title = "Node number " + std::to_string(i);
    node.key = engine::json::Value("key-" + std::to_string(i));
    slice.nodes.push_back(std::move(node));
  }
  for (std::uint32_t e = 0; e < kPublicationBenchLinks; ++e) {
    const std::uint32_t source = 2 + (e * 2'654'435'761u) % kPublicationBenchNodes;
    const std::uint32_t target = 2 + (e * 40'503u + 17) % kPublicationBenchNodes;
    slice.edges.push_back(ViewEdge{e, source, target, e % 2 == 0 ? "KNOWS" : "LIVES_IN", false});
    update.links.push_back(static_cast<float>(source));
    update.links.push_back(static_cast<float>(target));
  }
  slice.slot_count = slots;
  slice.bound = {kPublicationBenchNodes, kPublicationBenchNodes, false};
  slice.link_bound = {kPublicationBenchLinks, kPublicationBenchLinks, false};
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    update.points.push_back(static_cast<float>(slot) * 1.5f);
    update.points.push_back(-static_cast<float>(slot) * 0.75f);
  }
  return update;
}

void BM_EncodeSharedUpdate(benchmark::State& state) {
  const PublicationBenchUpdate update = publication_bench_update();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto group = protocol_encode_shared_update(update.meta, update.points, update.links);
    if (!group) state.SkipWithError("encoding failed");
    bytes = 0;
    for (const Frame& frame : *group) bytes += frame.size();
    benchmark::DoNotOptimize(group);
  }
  state.counters["group_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_EncodeSharedUpdate)->Unit(benchmark::kMillisecond);

void BM_EncodeMetaGraph200kSlots(benchmark::State& state) {
  TypeCatalogue catalogue;
  catalogue.meta.tier = DetailTier::Summary;
  for (std::uint32_t slot = 0; slot < kPublicationBenchTypeSlots; ++slot) {
    catalogue.meta.nodes.push_back({slot, "Type" + std::to_string(slot), slot, {"geo"}, false});
    catalogue.points.push_back(static_cast<float>(slot));
    catalogue.points.push_back(static_cast<float>(slot) * 0.5f);
  }
  catalogue.meta.node_bound = {kPublicationBenchTypeSlots, kPublicationBenchTypeSlots, false};
  for (auto _ : state) {
    auto group = protocol_encode_catalogue_meta_graph(catalogue);
    if (!group) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_EncodeMetaGraph200kSlots)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace publication_bench
}  // namespace tarnel::visual
