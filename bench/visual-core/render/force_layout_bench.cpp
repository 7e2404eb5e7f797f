#include <benchmark/benchmark.h>

#include <vector>

#include "visual-core/render/layout/force_layout.h"

namespace tarnel::visual {
namespace force_layout_bench {
namespace {

// A ring with a chord from every tenth node: the force kernel at `n` nodes in the server layout's
// frame (all pairs up to 700 nodes, the grid above).
void BM_LayoutForce(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> radii(n, 6);
  std::vector<LayoutLink> links;
  for (std::size_t i = 0; i < n; ++i) {
    links.emplace_back(i, (i + 1) % n);
    if (i % 10 == 0) links.emplace_back(i, (i * 7 + 3) % n);
  }
  for (auto _ : state) {
    auto result = layout_force(radii, links, LayoutFrame{2000, 1250, 0}, 42);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LayoutForce)->Arg(700)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace force_layout_bench
}  // namespace tarnel::visual
