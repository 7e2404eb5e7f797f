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

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;
struct RenderedPicture;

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

// The entry points (render_request.cpp, which draws through draw.h). Pictures of anything but the
// live view are drawn from a private session opened on the same graph, so a render never changes
// what the users see. Every failure is one sentence: a canvas side out of range ("{} must be
// between {} and {} pixels; got {}", the width tested first), an expand of a type the meta-graph
// lacks, a live view asked of a private session, the read dispatcher's refusal unchanged, or the
// drawing's text.

inline constexpr std::uint32_t kRenderMinSide = 200;
inline constexpr std::uint32_t kRenderMaxSide = 8000;

inline constexpr std::string_view kPrivateLiveViewText =
    "`live-view` draws the view of a RUNNING session, and this entry point opens a private one "
    "that "
    "has no live view to draw. Ask the running server instead: `POST /api/render` on its URL, or "
    "the MCP `render` tool.";

// The render route's entry: a live-view source is drawn from `live` itself, any other from a
// private session on its graph, with its label and query time-out.
[[nodiscard]] std::expected<RenderedPicture, std::string> render_live_view(
    Session& live, const RenderRequest& request);

// The command line's entry, with no live session: a private session on `graph`, labelled `label`,
// with the query time-out given (whole seconds; a session keeps no nanoseconds). Refuses a
// live-view source.
[[nodiscard]] std::expected<RenderedPicture, std::string> render_private_live_view(
    std::shared_ptr<engine::DirGraph> graph, std::string label, std::uint64_t timeout_secs,
    std::uint32_t timeout_nanos, const RenderRequest& request);

// Checks the canvas, builds the scene of the source on `session` and draws it, unbounded, with
// label density and edge opacity 1. A query or expansion source loads its answer into `session`'s
// view and commits it unpublished: hand those only a private session (`render_live_view` does).
[[nodiscard]] std::expected<RenderedPicture, std::string> render_request(
    Session& session, const RenderRequest& request);

}  // namespace tarnel::visual
