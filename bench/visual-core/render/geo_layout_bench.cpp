#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "visual-core/render/geo/embedded_land_maps.h"
#include "visual-core/render/geo/land_map.h"
#include "visual-core/render/layout/geo_layout.h"

namespace tarnel::visual {
namespace geo_layout_bench {
namespace {

// 5,000 nodes over Europe on a 0.5-degree grid (so that many share a place), every tenth without
// a coordinate.
std::vector<std::optional<GeoCoordinate>> european_places() {
  std::vector<std::optional<GeoCoordinate>> places;
  for (int i = 0; i < 5000; ++i) {
    if (i % 10 == 0) {
      places.emplace_back(std::nullopt);
    } else {
      places.emplace_back(GeoCoordinate{-10 + (i * 37 % 80) * 0.5, 36 + (i * 53 % 70) * 0.5});
    }
  }
  return places;
}

void BM_LayoutGeo(benchmark::State& state) {
  const auto places = european_places();
  const std::vector<double> radii(places.size(), 6);
  for (auto _ : state) {
    auto result = layout_geo(places, radii, LayoutFrame{2000, 1250, 0});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LayoutGeo)->Unit(benchmark::kMillisecond);

// What the first map of a process pays for the fine level: inflate and decode.
void BM_LandMapDecodeFine(benchmark::State& state) {
  for (auto _ : state) {
    auto rings = land_map_decode(embedded_land_map(2));
    benchmark::DoNotOptimize(rings);
  }
}
BENCHMARK(BM_LandMapDecodeFine)->Unit(benchmark::kMillisecond);

// A query of the decoded fine level over Scandinavia.
void BM_LandMapOutlineFine(benchmark::State& state) {
  benchmark::DoNotOptimize(land_map_outline(2, {}));
  for (auto _ : state) {
    auto lines = land_map_outline(2, GeoBox{4, 54, 32, 72});
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_LandMapOutlineFine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace geo_layout_bench
}  // namespace tarnel::visual
