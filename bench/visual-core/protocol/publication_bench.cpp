// Encoding the two large frame groups: a shared update at the load limits (5000 loaded nodes with
// typed keys, 20000 links) and a meta-graph of 200,000 type slots. The shared record alone is also
// written at a 5,000-node / 9,000-link view with every node and link visible, straight from its
// records (no kept slice texts), to measure the JSON writer's bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/protocol/frame_sink.h"
#include "visual-core/shared/meta_graph_publication.h"
#include "visual-core/shared/shared_update.h"

namespace tarnel::visual {
namespace publication_bench {
namespace {

// Times three encoders on synthetic data that is built before the timed loop, so building it is
// not measured. The first two benchmarks share one builder, which fills a snapshot record and the
// two float arrays that go with it; one encodes the whole frame group, the other writes only the
// record, with fewer links. The third fills its own catalogue of type slots. All values come from
// fixed arithmetic on loop indices, so each run encodes the same input.
constexpr std::uint32_t kPublicationBenchNodes = 5'000;
constexpr std::uint32_t kPublicationBenchLinks = 20'000;
constexpr std::uint32_t kPublicationBenchTypeSlots = 200'000;
constexpr std::uint32_t kPublicationBenchViewLinks = 9'000;

// The three inputs of one encode call, which have to agree with each other. `points` holds two
// floats per slot, so slot s is at 2s and 2s + 1; `links` holds a source and a target slot per
// edge, in the order of the slice's edges.
struct PublicationBenchUpdate {
  SharedWireMeta meta;
  std::vector<float> points;
  std::vector<float> links;
};

PublicationBenchUpdate publication_bench_update(std::uint32_t link_count = kPublicationBenchLinks) {
  PublicationBenchUpdate update;
  GraphSliceMeta& slice = update.meta.snapshot.slice;
  update.meta.snapshot.stamp = {"1700000000-42-1", "17"};
  const std::uint32_t slots = kPublicationBenchNodes + 2;
  for (std::uint32_t i = 0; i < kPublicationBenchNodes; ++i) {
    SliceNode node;
    node.handle = {"1700000000-42-1", i};
    node.typed_key = RecordCell::value(TypedValue::string("key-" + std::to_string(i)));
    // Slots 0 and 1 get no node: node 0 takes slot 2 and node 4999 takes slot 5001. That is why
    // the slot count is the node count plus 2, and why `points` has 10,004 floats rather than
    // 10,000.
    node.slot = i + 2;
    node.node_id = i;
    node.node_type = i % 2 == 0 ? "Person" : "City";
    node.title = "Node number " + std::to_string(i);
    node.key = engine::json::Value("key-" + std::to_string(i));
    slice.nodes.push_back(std::move(node));
  }
  for (std::uint32_t e = 0; e < link_count; ++e) {
    // Unsigned multiplication wraps at 2^32, which spreads the sources without a random generator.
    // For e = 2 the product wraps to 1,013,904,226, whose remainder 4226 gives source slot 4228;
    // the target is 81,023 % 5000 + 2 = 1025. The added 2 keeps both ends within 2 to 5001, the
    // slots that hold nodes.
    const std::uint32_t source = 2 + (e * 2'654'435'761u) % kPublicationBenchNodes;
    const std::uint32_t target = 2 + (e * 40'503u + 17) % kPublicationBenchNodes;
    slice.edges.push_back(ViewEdge{e, source, target, e % 2 == 0 ? "KNOWS" : "LIVES_IN", false});
    update.links.push_back(static_cast<float>(source));
    update.links.push_back(static_cast<float>(target));
  }
  slice.slot_count = slots;
  slice.bound = {kPublicationBenchNodes, kPublicationBenchNodes, false};
  slice.link_bound = {link_count, link_count, false};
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
    // Reset in each pass so that it ends as the size of one group; the throughput figure below
    // multiplies it by the iterations.
    bytes = 0;
    for (const Frame& frame : *group) bytes += frame.size();
    benchmark::DoNotOptimize(group);
  }
  state.counters["group_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_EncodeSharedUpdate)->Unit(benchmark::kMillisecond);

// The record of a 5,000-node / 9,000-link view (about 2.3 MB) written into its frame, as a slice
// change writes it: nodes, edges and the visible handles from their records.
void BM_EncodeSharedUpdateRecord(benchmark::State& state) {
  PublicationBenchUpdate update = publication_bench_update(kPublicationBenchViewLinks);
  SharedSnapshotMeta& snapshot = update.meta.snapshot;
  for (const SliceNode& node : snapshot.slice.nodes) {
    snapshot.subset.visible_nodes.push_back(node.handle);
  }
  for (std::uint32_t e = 0; e < kPublicationBenchViewLinks; ++e) {
    snapshot.subset.visible_edge_ids.push_back(e);
  }
  // Taken once the visible lists are complete, and before the loop so that its cost stays out of
  // the timing.
  const SharedChangeFacts facts = shared_wire_meta_facts(update.meta);
  std::size_t payload = 0;
  for (auto _ : state) {
    // Finishing consumes the sink, so each pass needs a new one. The last argument is 0 in the
    // first pass, then the previous payload plus a sixteenth: 2,300,000 bytes would give
    // 2,443,750.
    FrameSink sink(MessageType::SharedUpdate, std::numeric_limits<std::uint64_t>::max(),
                   payload + payload / 16);
    engine::json::JsonWriter writer(sink);
    if (!wire_write_shared_record(writer, snapshot, facts)) state.SkipWithError("writing failed");
    // Read before `finish`, which is called on the sink as an rvalue.
    payload = sink.payload_size();
    Frame frame = std::move(sink).finish(0);
    benchmark::DoNotOptimize(frame);
  }
  state.counters["record_bytes"] = static_cast<double>(payload);
  state.SetBytesProcessed(static_cast<std::int64_t>(payload) * state.iterations());
}
BENCHMARK(BM_EncodeSharedUpdateRecord)->Unit(benchmark::kMillisecond);

void BM_EncodeMetaGraph200kSlots(benchmark::State& state) {
  TypeCatalogue catalogue;
  catalogue.meta.tier = DetailTier::Summary;
  // Two floats go with each type slot, as with the points above, so the arrays end at 200,000
  // nodes and 400,000 floats.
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
