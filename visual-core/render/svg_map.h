#pragma once
// The world map behind a geographic layout, as SVG: a clip to the map rectangle, a graticule of
// meridians and parallels at a round step that gives at most six lines per axis, and the
// coastline of the land at a detail level chosen by the window's size. Pure; part of `svg_emit`.

#include <cstdint>
#include <string>

#include "visual-core/render/svg_emit.h"
#include "visual-core/render/svg_text.h"

namespace tarnel::visual {

// The first of 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 45 degrees that cuts `span` into at most six
// steps; 45 when none does.
[[nodiscard]] double graticule_step(double span);

// 0 when the larger span is at least 120 degrees, 1 when at least 25, else 2 (a NaN span yields
// the other; both NaN give 2).
[[nodiscard]] std::uint8_t coast_level(double lon_span, double lat_span);

// Appends the map section (nothing when the rectangle has no area).
void svg_append_map(SvgBuffer& out, const SvgMap& map, const SvgTheme& theme);

}  // namespace tarnel::visual
