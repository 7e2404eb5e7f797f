#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "visual-core/render/draw.h"
#include "visual-core/render/encoding.h"

namespace tarnel::visual {
namespace draw_bench {
namespace {

// 5,000 instance nodes of ten types in chains of fifty with a chord from every tenth node: the
// largest scene a render lays out, drawn on the default canvas.
Scene large_scene() {
  Scene scene;
  constexpr std::size_t kNodes = 5000;
  for (std::size_t i = 0; i < kNodes; ++i) {
    SceneNode node;
    node.title = "node " + std::to_string(i);
    node.node_type = "Type" + std::to_string(i % 10);
    node.weight = 1;
    node.radius = 6;
    node.color = type_hue(*node.node_type);
    node.slot = static_cast<std::uint32_t>(i);
    scene.nodes.push_back(std::move(node));
    if (i % 50 != 0) scene.links.push_back({i - 1, i, kLinkMinPx});
    if (i % 10 == 0) scene.links.push_back({i, (i * 7 + 3) % kNodes, kLinkMinPx});
  }
  scene.notes = {"bench.trn"};
  return scene;
}

void BM_SceneDraw(benchmark::State& state) {
  const Scene scene = large_scene();
  RenderRequest request;
  request.format = state.range(0) == 0 ? ImageFormat::Svg : ImageFormat::Png;
  request.kernel = LayoutKernel::Force;
  for (auto _ : state) {
    auto picture = scene_draw(scene, request, 2000, 1250, {});
    benchmark::DoNotOptimize(picture);
  }
}
// 0: SVG, 1: PNG.
BENCHMARK(BM_SceneDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace draw_bench
}  // namespace tarnel::visual
