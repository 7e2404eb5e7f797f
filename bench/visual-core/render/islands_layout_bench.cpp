/*
 * Times community detection and the islands layout separately on one generated graph. Both
 * benchmarks draw the same links from a fixed seed, so their figures describe the same input. The
 * layout benchmark finds its communities before the timed loop, so that only the placement is
 * measured there.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "visual-core/render/layout/islands_layout.h"
#include "visual-core/render/structure.h"

namespace tarnel::visual {
namespace islands_layout_bench {
namespace {

constexpr std::size_t kNodes = 5000;
constexpr std::size_t kLinks = 20000;

// 5,000 nodes in communities of 25 joined by 20,000 links, nine in ten inside a community, from a
// fixed linear congruential stream.
std::vector<LayoutLink> community_links() {
  std::vector<LayoutLink> links;
  std::uint64_t state = 12345;
  const auto next = [&state](std::size_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a stream repeat with short periods, so a draw uses the top 31 bits.
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  while (links.size() < kLinks) {
    const std::size_t a = next(kNodes);
    // For a = 137 the community starts at 137 / 25 * 25 = 125, so b usually falls in 125 to 149.
    const std::size_t b = next(10) < 9 ? (a / 25) * 25 + next(25) : next(kNodes);
    // A self-link is dropped and drawn again, so the loop counts links kept, not draws.
    if (a != b) links.emplace_back(a, b);
  }
  return links;
}

void BM_LouvainCommunities(benchmark::State& state) {
  const std::vector<LayoutLink> links = community_links();
  for (auto _ : state) {
    auto membership = louvain_communities(kNodes, links);
    benchmark::DoNotOptimize(membership);
  }
}
BENCHMARK(BM_LouvainCommunities)->Unit(benchmark::kMillisecond);

void BM_LayoutIslands(benchmark::State& state) {
  const std::vector<LayoutLink> links = community_links();
  const auto found = structure_for_kernel(LayoutKernel::Islands, kNodes, links, {});
  // Points into found, which must outlive the timed loop.
  const auto* groups = std::get_if<StructureGroups>(&found);
  if (groups == nullptr) {
    state.SkipWithError("the benchmark graph has no communities");
    return;
  }
  const std::vector<double> radii(kNodes, 6);
  const std::vector<std::uint32_t> types(kNodes, 0);
  for (auto _ : state) {
    auto result = layout_islands(radii, links, groups->membership, groups->count, types,
                                 LayoutFrame{2000, 1250, 0}, 42);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LayoutIslands)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace islands_layout_bench
}  // namespace tarnel::visual
