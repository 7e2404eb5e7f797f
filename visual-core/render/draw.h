#pragma once
// Scene drawing: the one routine behind every server picture. `scene_draw` takes a scene, chooses
// the layout kernel (the geographic map when the request asks for it, or when it asks for the
// automatic choice and most nodes have a coordinate; else the structure of the links: hop rings
// around a hub, islands of communities, or the force kernel), folds crowded fans of leaves into
// summary nodes, says in the picture's text what it leaves out, shortens the legend to the canvas,
// marks the structure's centres, lays the scene out, puts the fans beside their hubs, chooses the
// labels, writes the SVG and, for a PNG, rasterises it.
//
// The scene is consumed whether drawing succeeds or not; nothing partial is returned. The result
// is a pure function of the scene and the request apart from `layout_ms`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/layout_kernel.h"
#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/render_request.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// A finished picture and what the drawing reports about it.
struct RenderedPicture {
  // The SVG text, or the PNG file.
  std::string bytes;
  // The scene's banner lines after drawing.
  std::vector<std::string> banners;
  // With a scene that carried `types_total`: the number of nodes drawn.
  std::optional<std::uint32_t> types_shown;
  std::optional<std::uint32_t> types_total;
  // When the scene wanted every label and fewer than all nodes got one: the labels placed.
  std::optional<std::uint32_t> names_shown;
  // Wall time of the layout kernel, whole milliseconds.
  std::uint64_t layout_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Nodes handed in (before folding), links handed in less the self-loops, leaves folded.
  std::uint32_t nodes = 0;
  std::uint32_t links = 0;
  std::uint32_t folded = 0;
  ImageFormat format = ImageFormat::Svg;
  // What was drawn was cut: the picture carries at least one banner line, or fewer types than
  // the meta-graph has.
  bool truncated = false;
  // The kernel that ran: radial, islands, force or geo.
  LayoutKernel layout_kernel = LayoutKernel::Force;

  friend bool operator==(const RenderedPicture&, const RenderedPicture&) = default;
};

// How a caller bounds the drawing: a captured output limits the SVG to 16 MiB and draws with the
// view's label density and edge opacity; a direct render is unbounded with both at 1. Either
// stops at its server's stop flag.
struct DrawLimits {
  bool bounded = false;
  float label_density = 1;
  float edge_opacity = 1;
  DrawStop stop = {};
};

// The byte budget of a bounded SVG.
inline constexpr std::uint64_t kBoundedSvgBytes = 16'777'216;

inline constexpr std::string_view kEmptySceneText =
    "this request selected no nodes, so there is nothing to draw. Check the query or the type name "
    "against `GET /api/meta-graph`.";

// The picture of `scene` on a `width` x `height` canvas (the callers accept 200 to 8000), or the
// failure text: `kEmptySceneText`, a layout kernel's text, the emitter's byte-limit text, a
// rasterisation text, or `kDrawStoppedText` once the limits' stop flag is set.
[[nodiscard]] std::expected<RenderedPicture, std::string> scene_draw(Scene scene,
                                                                     const RenderRequest& request,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     const DrawLimits& limits);

}  // namespace tarnel::visual
