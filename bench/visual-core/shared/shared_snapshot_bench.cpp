// Building and counting the full shared snapshot of a view at the load limits: 5000 loaded nodes,
// 20000 relations, an evaluated subset with eight distributions and a ten-entry history.
#include "visual-core/shared/shared_publication.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/history/history_recording.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/subset/subset_evaluate.h"

namespace tarnel::visual {
namespace shared_snapshot_bench {
namespace {

constexpr std::uint32_t kSnapshotBenchNodes = 5'000;
constexpr std::uint32_t kSnapshotBenchEdges = 20'000;

// Writes the nodes to container bytes and opens them again, so the benchmarks run on a graph that
// came through the real loader. No edges go into the container: the relations exist only in the
// view's slot table. Returns null when the bytes do not open, and the callers then skip.
std::shared_ptr<engine::DirGraph> snapshot_bench_graph() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < kSnapshotBenchNodes; ++i) {
    g.nodes.push_back(
        fixtures::ContainerNode{engine::Value::string("key-" + std::to_string(i)),
                                engine::Value::string("Node number " + std::to_string(i)),
                                i % 2 == 0 ? "Person" : "City",
                                {{"a", engine::Value::int64(i % 100)}}});
  }
  // Kept in a named variable because the span passed to the loader only refers to these bytes.
  const std::string bytes = fixtures::write_container(g);
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  return loaded ? *loaded : nullptr;
}

// Builds a session whose view holds the slots, the relations, an evaluated subset and the history.
// The two types must get their slots before the nodes, because the relation endpoints are computed
// as 2 plus the node index.
std::unique_ptr<Session> snapshot_bench_session(std::shared_ptr<engine::DirGraph> graph) {
  SlotTable table;
  (void)slot_for_type(table, "Person");
  (void)slot_for_type(table, "City");
  for (std::uint32_t i = 0; i < kSnapshotBenchNodes; ++i) {
    (void)slot_for_node(table, i, i % 2 == 0 ? "Person" : "City",
                        "Node number " + std::to_string(i));
  }
  for (std::uint32_t e = 0; e < kSnapshotBenchEdges; ++e) {
    // The product wraps at 32 bits before the remainder is taken, which is well defined for
    // unsigned values. For e = 2 it wraps to 1,013,904,226, which gives 4,226 and so slot 4,228;
    // the target is 2 + 81,023 % 5,000 = 1,025.
    const std::uint32_t source = 2 + (e * 2'654'435'761u) % kSnapshotBenchNodes;
    const std::uint32_t target = 2 + (e * 40'503u + 17) % kSnapshotBenchNodes;
    table.edges.push_back(ViewEdge{e, source, target, e % 2 == 0 ? "KNOWS" : "LIVES_IN", false});
  }
  SharedView view = shared_view_new(std::move(table));
  for (int i = 0; i < 8; ++i) {
    // The bounds are the smallest and largest values of "a" in the fixture, where a node holds its
    // index modulo 100.
    view.subset_filters.push_back(
        {"f" + std::to_string(i),
         true,
         {SubsetPredicate::NumericRange{FieldRef::property("a"), TypedValue::int64("0"),
                                        TypedValue::int64("99")}}});
  }
  // Needs the graph, so it has to run before the graph is moved into the identity below.
  auto subset = subset_evaluate(*graph, view.slots, view.subset_filters, view.derived, "bench", {});
  if (subset) view.subset = std::move(*subset);
  for (std::uint64_t r = 0; r < 10; ++r) {
    // The copy is taken before the revisions change, so that each record compares the view before
    // and after a step. The revisions end at 10.
    const SharedView old_view = view;
    view.revision = r + 1;
    view.content_revision = r + 1;
    HistoryAction action;
    action.kind = "expand";
    (void)history_record(view, old_view, "bench", action);
  }
  SessionIdentity identity;
  identity.graph = "bench.trn";
  identity.generation = "1-2-3";
  identity.store = std::move(graph);
  return std::make_unique<Session>(std::move(identity), std::move(view));
}

// Times the making of the publication alone; the graph and the session are set up once, outside
// the loop.
void BM_SharedSnapshotBuild(benchmark::State& state) {
  auto graph = snapshot_bench_graph();
  if (!graph) {
    state.SkipWithError("the fixture graph did not open");
    return;
  }
  const auto session = snapshot_bench_session(std::move(graph));
  for (auto _ : state) {
    auto publication = session_sync_publication(*session);
    if (!publication) {
      state.SkipWithError("the publication failed");
      break;
    }
    benchmark::DoNotOptimize(publication->points.data());
  }
  state.SetItemsProcessed(state.iterations() * kSnapshotBenchNodes);
}
BENCHMARK(BM_SharedSnapshotBuild)->Unit(benchmark::kMillisecond);

void BM_SharedSnapshotCount(benchmark::State& state) {
  auto graph = snapshot_bench_graph();
  if (!graph) {
    state.SkipWithError("the fixture graph did not open");
    return;
  }
  const auto session = snapshot_bench_session(std::move(graph));
  // Built once, because only the counting of its JSON is timed here.
  const auto publication = session_sync_publication(*session);
  if (!publication) {
    state.SkipWithError("the publication failed");
    return;
  }
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // With the largest possible limit the count is never cut short by a budget. The writer emits
    // the publication's meta and not its points, so the byte figures leave the points out.
    const auto counted = engine::json::measure_json(
        std::numeric_limits<std::uint64_t>::max(), [&](engine::json::JsonWriter& w) {
          return wire_write_shared_snapshot_meta(w, publication->meta);
        });
    bytes = counted ? *counted : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
  // The publication does not change between passes, so the size from the last pass stands for all
  // of them.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SharedSnapshotCount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shared_snapshot_bench
}  // namespace tarnel::visual
