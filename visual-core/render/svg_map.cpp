/*
 * Writes the map section as one clipped group, with the graticule first and the coastline above
 * it. Both parts turn degrees into canvas units through the same `MapProjection`, so they stay
 * aligned with each other. The sizes of the geographic window pick the line spacing and the coast
 * detail, and the clip cuts off whatever reaches beyond the map rectangle.
 */
#include "visual-core/render/svg_map.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace tarnel::visual {

namespace {

// Must stay in ascending order, because `graticule_step` returns the first step that fits.
constexpr std::array<double, 10> kGraticuleSteps = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 45};
constexpr double kGraticuleMaxLines = 6;

// Longitudes are stretched by `x_scale` before the common scale is applied, latitudes are not.
// Keeps a reference to the frame, which has to outlive it.
struct MapProjection {
  const MapFrame& frame;

  [[nodiscard]] double px(double lon) const {
    return ((lon - frame.lon0) * frame.x_scale - frame.min_u) * frame.scale + frame.offset_x;
  }
  // The latitude is subtracted from `lat0` because y grows downwards in SVG. With lat0 = 50, min_v
  // = -3, scale = 10 and offset_y = 20, latitude 53 lands at 20 and latitude 52 below it at 30.
  [[nodiscard]] double py(double lat) const {
    return ((frame.lat0 - lat) - frame.min_v) * frame.scale + frame.offset_y;
  }
};

std::string map_line(double x1, double y1, double x2, double y2) {
  return SvgTag("line").number("x1", x1).number("y1", y1).number("x2", x2).number("y2", y2).end();
}

void map_append_graticule(SvgBuffer& out, const MapFrame& frame, const SvgTheme& theme) {
  const MapProjection at{frame};
  out.append(SvgTag("g")
                 .attr("class", "trnv-graticule")
                 .attr("stroke", theme.line)
                 .number("stroke-opacity", 0.1)
                 .attr("stroke-width", "1")
                 .open() +
             "\n");
  // A window of infinite or undefined extent has no lines to count out.
  const bool finite = std::isfinite(frame.lon_min) && std::isfinite(frame.lon_max) &&
                      std::isfinite(frame.lat_min) && std::isfinite(frame.lat_max);
  if (!finite) {
    // The group is already open at this point, so it has to be closed before leaving.
    out.append("</g>\n");
    return;
  }
  const double lon_step = graticule_step(frame.lon_max - frame.lon_min);
  // Rounding up to a multiple of the step puts lines on round degrees inside the window: from -12
  // with step 5 the first is at -10.
  for (double lon = std::ceil(frame.lon_min / lon_step) * lon_step; lon <= frame.lon_max;
       lon += lon_step) {
    out.append(map_line(at.px(lon), at.py(frame.lat_max), at.px(lon), at.py(frame.lat_min)));
  }
  const double lat_step = graticule_step(frame.lat_max - frame.lat_min);
  for (double lat = std::ceil(frame.lat_min / lat_step) * lat_step; lat <= frame.lat_max;
       lat += lat_step) {
    out.append(map_line(at.px(frame.lon_min), at.py(lat), at.px(frame.lon_max), at.py(lat)));
  }
  out.append("</g>\n");
}

void map_append_coast(SvgBuffer& out, const SvgMap& map, const SvgTheme& theme) {
  // Calling an empty `std::function` would throw.
  if (!map.land) return;
  const MapFrame& frame = map.frame;
  const MapProjection at{frame};
  const std::uint8_t level =
      coast_level(frame.lon_max - frame.lon_min, frame.lat_max - frame.lat_min);
  // The paths are gathered first so that no empty group is written when the window meets no land.
  std::string paths;
  for (const LandLine& line :
       map.land(level, frame.lon_min, frame.lat_min, frame.lon_max, frame.lat_max)) {
    std::string d;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // The first point moves the pen and the others draw to it, giving for example "M 10 20 L 30
      // 40" once the trailing space is trimmed.
      d += i == 0 ? "M " : "L ";
      d += svg_number(at.px(line[i].first));
      d += ' ';
      d += svg_number(at.py(line[i].second));
      d += ' ';
    }
    while (!d.empty() && d.back() == ' ') d.pop_back();
    paths += SvgTag("path").attr("d", d).end();
  }
  if (paths.empty()) return;
  std::string group = SvgTag("g")
                          .attr("class", "trnv-coast")
                          .attr("fill", "none")
                          .attr("stroke", theme.line)
                          .attr("stroke-opacity", "0.3")
                          .attr("stroke-width", "1.2")
                          .attr("stroke-linejoin", "round")
                          .open();
  group += '\n';
  group += paths;
  group += "</g>\n";
  out.append(group);
}

}  // namespace

double graticule_step(double span) {
  for (const double step : kGraticuleSteps) {
    // A span of 100 gives 10 parts at step 10 and 5 at step 20, so 20 is returned. A span of 360
    // still gives 8 parts at 45 and falls through to the last step.
    if (span / step <= kGraticuleMaxLines) return step;
  }
  return kGraticuleSteps.back();
}

std::uint8_t coast_level(double lon_span, double lat_span) {
  double span = lon_span;
  // The larger span decides: 10 by 130 degrees gives level 0, 30 by 20 gives level 1.
  if (std::isnan(span) || (!std::isnan(lat_span) && lat_span > span)) span = lat_span;
  if (span >= 120) return 0;
  if (span >= 25) return 1;
  return 2;
}

void svg_append_map(SvgBuffer& out, const SvgMap& map, const SvgTheme& theme) {
  const MapFrame& frame = map.frame;
  // Written as a negated comparison so that a NaN size is turned away too.
  if (!(frame.width > 0) || !(frame.height > 0)) return;
  const std::string clip = SvgTag("rect")
                               .number("x", frame.x)
                               .number("y", frame.y)
                               .number("width", frame.width)
                               .number("height", frame.height)
                               .end_inline();
  out.append(SvgTag("clipPath").attr("id", "trnv-map").open() + clip + "</clipPath>\n");
  // The reference must match the id of the `clipPath` above, or the map is not clipped to its
  // rectangle.
  out.append(SvgTag("g").attr("clip-path", "url(#trnv-map)").open() + "\n");
  map_append_graticule(out, frame, theme);
  map_append_coast(out, map, theme);
  out.append("</g>\n");
}

}  // namespace tarnel::visual
