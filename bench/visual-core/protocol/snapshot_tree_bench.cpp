// The shared snapshot as a value tree, the form of the JSON API replies and the agent tools'
// results: a view at the load limits (5000 loaded nodes, 20000 links) with subset filters and their
// distributions, two calculations and a colour and size mapping over every node, built as a tree
// and then written out as text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/protocol/wire_snapshot_values.h"

namespace tarnel::visual {
namespace snapshot_tree_bench {
namespace {

// Builds one large snapshot from constants and loop indices, then times its conversion to a JSON
// value tree, alone and followed by writing the tree as text. Both benchmarks call the same
// builder before their loops, so they convert equal input and the gap between their times is
// roughly the cost of the text. The builder sets counts, revisions and mappings directly instead
// of computing them from the nodes, so a change to one part has to be carried to the others by
// hand.
constexpr std::uint32_t kSnapshotTreeBenchNodes = 5'000;
constexpr std::uint32_t kSnapshotTreeBenchLinks = 20'000;

SharedSnapshotMeta snapshot_tree_bench_view() {
  const std::string generation = "1700000000-42-1";
  SharedSnapshotMeta s;
  s.stamp = {generation, "17"};
  // The calculations further down repeat "9" and "4", and the stamp repeats "17". Change them
  // together to keep the snapshot consistent.
  s.topology_revision = "9";
  s.subset_revision = "4";
  s.content_revision = "17";
  GraphSliceMeta& slice = s.slice;
  for (std::uint32_t i = 0; i < kSnapshotTreeBenchNodes; ++i) {
    SliceNode node;
    node.handle = {generation, i};
    node.typed_key = RecordCell::value(TypedValue::string("key-" + std::to_string(i)));
    // Slots start at 2, so the last node has slot 5001 and the slot count must be at least 5002.
    node.slot = i + 2;
    node.node_id = i;
    node.node_type = i % 2 == 0 ? "Person" : "City";
    node.title = "Node number " + std::to_string(i);
    node.key = engine::json::Value("key-" + std::to_string(i));
    slice.nodes.push_back(std::move(node));
    s.subset.visible_nodes.push_back({generation, i});
    const Rgba color{0.38f, 0.65f, 0.98f, 0.95f};
    // Every node gets a mapping entry with the same colour, while the sizes cycle from 4 to 21:
    // node 17 gets 21 and node 18 is back at 4.
    s.appearance_mapping.nodes.push_back({{generation, i},
                                          color,
                                          4.0f + static_cast<float>(i % 18),
                                          ChannelValueState::Value,
                                          ChannelValueState::Value});
  }
  for (std::uint32_t e = 0; e < kSnapshotTreeBenchLinks; ++e) {
    // The product wraps at 2^32, which is well defined for unsigned values. For e = 3 it becomes
    // 3,668,339,987, so the source slot is 4987 + 2 = 4989, and the target slot is 121,526 % 5000
    // + 2 = 1528.
    const std::uint32_t source = 2 + (e * 2'654'435'761u) % kSnapshotTreeBenchNodes;
    const std::uint32_t target = 2 + (e * 40'503u + 17) % kSnapshotTreeBenchNodes;
    // The type name follows the parity of e alone, not the types of the ends: link 1 is LIVES_IN,
    // yet runs from node 761, a City, to node 520, a Person.
    slice.edges.push_back(ViewEdge{e, source, target, e % 2 == 0 ? "KNOWS" : "LIVES_IN", false});
    s.subset.visible_edge_ids.push_back(e);
  }
  slice.slot_count = kSnapshotTreeBenchNodes + 2;
  slice.bound = {kSnapshotTreeBenchNodes, kSnapshotTreeBenchNodes, false};
  slice.link_bound = {kSnapshotTreeBenchLinks, kSnapshotTreeBenchLinks, false};

  // One predicate of each of three kinds, so that each form is converted. They are not applied
  // here: the visible lists above already hold every node and link, and the counts below say the
  // same.
  s.subset.predicates = {
      {"types", true, {SubsetPredicate::Type{{"Person", "City"}}}},
      {"age",
       true,
       {SubsetPredicate::NumericRange{FieldRef::property("age"), TypedValue::int64("18"),
                                      std::nullopt, false, false}}},
      {"city",
       true,
       {SubsetPredicate::Category{FieldRef::property("city"),
                                  {TypedValue::string("Oslo"), TypedValue::string("Bergen")},
                                  false,
                                  true}}}};
  s.subset.counts = {kSnapshotTreeBenchNodes, kSnapshotTreeBenchLinks, kSnapshotTreeBenchNodes,
                     kSnapshotTreeBenchLinks};
  // The ids match the two property predicates above. Both distributions get the same figures and
  // 64 categories, "0" to "63", which makes 128 category entries in the tree.
  for (const char* id : {"age", "city"}) {
    SubsetDistribution distribution{id,
                                    "loaded instances",
                                    kSnapshotTreeBenchNodes,
                                    kSnapshotTreeBenchNodes,
                                    0,
                                    0,
                                    0,
                                    TypedValue::int64("0"),
                                    TypedValue::int64("99"),
                                    {},
                                    36};
    for (int v = 0; v < 64; ++v) {
      distribution.categories.push_back({TypedValue::int64(std::to_string(v)), 50});
    }
    s.subset.distributions.push_back(std::move(distribution));
  }

  // `id` names the calculation and also its derived field, which is how the size field set below
  // can refer to "calc-g-10".
  for (const auto& [id, kind] : {std::pair{"calc-g-10", CalculationKind::Degree},
                                 std::pair{"calc-g-11", CalculationKind::WeakComponents}}) {
    CalculationMeta meta{id,
                         kind,
                         {generation, "9"},
                         "4",
                         "visible",
                         kSnapshotTreeBenchNodes,
                         kSnapshotTreeBenchLinks,
                         {},
                         "ready",
                         12.5,
                         "semantics"};
    meta.fields.push_back({FieldRef::derived(id, "out"), "Out degree", "int64"});
    s.calculations.push_back(std::move(meta));
  }
  s.appearance.color_field = FieldRef::property("city");
  // Must name a calculation and a field added in the loop above.
  s.appearance.size_field = FieldRef::derived("calc-g-10", "out");
  for (std::uint32_t c = 0; c < 8; ++c) {
    s.appearance_mapping.categories.push_back(
        {TypedValue::string("city-" + std::to_string(c)), Rgba{0.38f, 0.65f, 0.98f, 0.95f}, 600});
  }
  s.appearance_mapping.size_min = TypedValue::int64("0");
  s.appearance_mapping.size_max = TypedValue::int64("40");
  s.layout_kernel = LayoutKernel::Force;
  // The 5,002 and 5,000 here repeat the slice's slot count and node count.
  s.layout = LayoutMeta{10,           LayoutKernel::Force,         LayoutKernel::Force,
                        std::nullopt, kSnapshotTreeBenchNodes + 2, kSnapshotTreeBenchNodes,
                        35.0};
  return s;
}

// The tree is declared inside the loop, so freeing it is timed along with building it.
void BM_SnapshotTree(benchmark::State& state) {
  const SharedSnapshotMeta snapshot = snapshot_tree_bench_view();
  for (auto _ : state) {
    engine::json::Value tree = serialize_shared_snapshot_meta_to_value(snapshot);
    if (tree.is_null()) state.SkipWithError("no tree");
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_SnapshotTree)->Unit(benchmark::kMillisecond);

void BM_SnapshotTreeWrittenOut(benchmark::State& state) {
  const SharedSnapshotMeta snapshot = snapshot_tree_bench_view();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // The tree is a temporary that is freed once the text is made, so each pass pays for building,
    // writing and freeing.
    const std::string text =
        engine::json::to_json_text(serialize_shared_snapshot_meta_to_value(snapshot));
    // The snapshot does not change between passes, so the last size stands for all of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotTreeWrittenOut)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace snapshot_tree_bench
}  // namespace tarnel::visual
