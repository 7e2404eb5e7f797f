#pragma once
// The SVG picture of a laid-out scene: one standalone document drawn back to front: the canvas,
// the world map behind a geographic layout (graticule and coastline), the island boxes, the links
// (links between two islands first and fainter), the nodes (larger circles underneath), the label
// chips of the placed labels and the text panel of notes, banners and legend.
//
// The document is a pure function of its inputs: no clock, no random source and no hash order
// reaches it, every number is written with at most two decimals (`svg_number`), and the same
// inputs give the same bytes. Missing data is drawn around: nodes without a position, links
// touching them, self-loops, labels without a node and islands without drawable members are left
// out. The document is either complete or absent: when it would exceed `limit` bytes the result is
// "SVG exceeds its encoded output byte limit".

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "visual-core/render/labels/label_placement.h"
#include "visual-core/render/layout/geo_layout.h"
#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/render_request.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// The colours and opacities of one theme.
struct SvgTheme {
  std::string_view background;
  std::string_view line;
  std::string_view label_text;
  std::string_view muted;
  std::string_view panel_text;
  std::string_view accent;
  double chip_fill_opacity = 0;
  double chip_stroke_opacity = 0;
};

[[nodiscard]] const SvgTheme& svg_theme(RenderTheme theme);

// A coastline piece: (longitude, latitude) points in degrees.
using LandLine = std::vector<GeoCoordinate>;

// The land lines of a detail level (0 coarsest, 2 finest) that meet the box (smallest longitude,
// smallest latitude, largest longitude, largest latitude).
using LandOutline = std::function<std::vector<LandLine>(
    std::uint8_t level, double lon_min, double lat_min, double lon_max, double lat_max)>;

// The map drawn behind a geographic layout; without `land` no coastline is drawn.
struct SvgMap {
  // The geographic window of a map layout and its projection onto the canvas.
  MapFrame frame;
  LandOutline land;
};

// The colour of a capability badge and the title its box carries: ts, geo, loc and vec have their
// own; any other badge is blue with an empty title.
struct SvgBadge {
  std::string_view color;
  std::string_view title;
};
[[nodiscard]] SvgBadge svg_badge(std::string_view name);

inline constexpr std::string_view kSvgLimitText = "SVG exceeds its encoded output byte limit";

// The document, or `kSvgLimitText` when it does not fit in `limit` bytes. `placed` is drawn in
// the order given.
[[nodiscard]] std::expected<std::string, std::string> svg_emit(
    const Scene& scene, const LayoutResult& layout, const std::optional<SvgMap>& map,
    std::uint32_t width, std::uint32_t height, RenderTheme theme, float edge_opacity,
    std::span<const PlacedLabel> placed, std::uint64_t limit);

}  // namespace tarnel::visual
