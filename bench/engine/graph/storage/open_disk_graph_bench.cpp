// Opening a disk-graph directory of uncompressed arrays maps them without reading them, so the
// open time should stay flat as the graph grows; compressed arrays are decompressed at open.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/base/temp_dir.h"
#include "engine/graph/storage/disk/open_disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace open_disk_graph_bench {
namespace {

// A chain of `nodes` nodes with one edge from each node to the next.
fixtures::DiskGraphDir chain(std::uint32_t nodes, bool compressed) {
  std::vector<fixtures::SlotRecord> slots(nodes, fixtures::SlotRecord{1, 0, 1});
  std::vector<fixtures::CsrEdge> edges;
  edges.reserve(nodes);
  for (std::uint32_t i = 0; i + 1 < nodes; ++i) edges.push_back({i, i + 1, 5});
  fixtures::DiskGraphDir dir;
  dir.arrays = fixtures::build_csr(slots, edges, false);
  dir.compress_arrays = compressed;
  return dir;
}

void BM_OpenDiskGraph(benchmark::State& state) {
  const auto nodes = static_cast<std::uint32_t>(state.range(0));
  const bool compressed = state.range(1) != 0;
  fixtures::FixtureDir fx;
  fixtures::write_disk_graph_dir(fx.path() / "g", chain(nodes, compressed));
  for (auto _ : state) {
    auto opened = open_disk_graph(fx.path() / "g");
    if (!opened) {
      state.SkipWithError(opened.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(opened->graph.arrays.node_slots.size());
    if (!opened->graph.zst_cache_dir.empty()) remove_private_dir(opened->graph.zst_cache_dir);
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_OpenDiskGraph)
    ->ArgsProduct({{10'000, 1'000'000}, {0, 1}})
    ->ArgNames({"nodes", "zst"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace open_disk_graph_bench
}  // namespace tarnel::engine
