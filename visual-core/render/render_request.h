#pragma once
// What a render draws and in which form: the picture format, the palette, and the source of the
// scene (the type-level meta-graph, the result of a read-only query, the expansion of one node
// type, or the shared view as the browsers show it), gathered with the size, seed and layout
// kernel into one `RenderRequest`. The request layer reads them from the render bodies and the
// agent tools' arguments; the renderer acts on them and bounds the picture's size.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "visual-core/model/edge_direction.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/request.h"

namespace tarnel::visual {

// Names on the wire, in this order: "svg", "png".
enum class ImageFormat : std::uint8_t { Svg, Png };

// Names on the wire, in this order: "dark", "light".
enum class RenderTheme : std::uint8_t { Dark, Light };

// The nodes of one type with what one expansion step from them reaches.
struct ExpandSource {
  std::string node_type;
  // Follow only relations of this type; none follows every type.
  std::optional<std::string> relationship;
  EdgeDirection direction = EdgeDirection::Both;
  std::optional<std::uint32_t> limit;

  friend bool operator==(const ExpandSource&, const ExpandSource&) = default;
};

// What a render draws; tagged on the wire by "type": "meta", "cypher", "expand", "live-view".
struct RenderSource {
  struct Meta {
    friend bool operator==(const Meta&, const Meta&) = default;
  };
  struct LiveView {
    friend bool operator==(const LiveView&, const LiveView&) = default;
  };

  std::variant<Meta, CypherRequest, ExpandSource, LiveView> source = LiveView{};

  friend bool operator==(const RenderSource&, const RenderSource&) = default;
};

// One picture to draw: its source and how to draw it.
struct RenderRequest {
  RenderSource source;
  ImageFormat format = ImageFormat::Svg;
  // Pixels; the renderer takes 200 to 8000.
  std::uint32_t width = 2000;
  std::uint32_t height = 1250;
  std::uint64_t seed = 0;
  RenderTheme theme = RenderTheme::Dark;
  // None lets the renderer choose.
  std::optional<LayoutKernel> kernel;

  friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

// The sides a renderer takes, in pixels.
inline constexpr std::uint32_t kRenderMinSide = 200;
inline constexpr std::uint32_t kRenderMaxSide = 8000;

}  // namespace tarnel::visual
