#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "visual-core/render/labels/label_placement.h"

namespace tarnel::visual {
namespace label_placement_bench {
namespace {

// `choose` over `n` candidates scattered over a 2000 x 1250 canvas by a fixed stream (SplitMix64),
// with weights and degrees that collide often, a few pinned, placing all (every lost cell tries
// the nudges) and under the drawing's cap.
void BM_LabelChoose(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool place_all = state.range(1) != 0;
  std::uint64_t seed = 7;
  const auto next = [&] {
    std::uint64_t z = (seed += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  std::vector<LabelSpec> candidates(n);
  for (std::size_t i = 0; i < n; ++i) {
    LabelSpec& spec = candidates[i];
    spec.text = "node " + std::to_string(i);
    spec.slot = static_cast<std::uint32_t>(i);
    spec.x = static_cast<double>(next() % 2000);
    spec.y = static_cast<double>(next() % 1250);
    spec.weight = next() % 8;
    spec.degree = static_cast<std::uint32_t>(next() % 4);
    spec.pinned = i % 250 == 0;
  }
  for (auto _ : state) {
    auto placed = choose(candidates, place_all, place_all ? n : 200, 2000, 1250);
    benchmark::DoNotOptimize(placed);
  }
}
BENCHMARK(BM_LabelChoose)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace label_placement_bench
}  // namespace tarnel::visual
