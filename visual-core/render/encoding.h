#pragma once
// The visual encoding a picture shares with the browser canvas, constant for constant: the hue of
// a node type, the fills of type nodes, the radius of a type node, the width of a link between
// types, and the caption lines that say where a calculated appearance channel comes from.
//
// A type's hue is picked by hashing its name: FNV-1a, 32 bits, over the name's UTF-16 code units,
// modulo the ten hues; the empty name takes the instance colour. The client hashes exactly so, so
// every type name, non-ASCII ones included, gets the same hue on the canvas and in a picture.
// Radii and widths follow logarithmic ramps, because type populations and relation counts spread
// over several orders of magnitude. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/calculation.h"
#include "visual-core/model/field_ref.h"

namespace tarnel::visual {

// Red, green, blue and alpha, each from 0 to 1.
using SceneColor = std::array<double, 4>;

// Ordered so that neighbouring indices are far apart in hue.
inline constexpr std::array<SceneColor, 10> kTypeHues = {{
    {0.36, 0.68, 0.98, 0.9},
    {0.98, 0.62, 0.3, 0.9},
    {0.42, 0.82, 0.52, 0.9},
    {0.85, 0.5, 0.92, 0.9},
    {0.98, 0.8, 0.34, 0.9},
    {0.4, 0.83, 0.85, 0.9},
    {0.96, 0.51, 0.6, 0.9},
    {0.62, 0.74, 0.42, 0.9},
    {0.68, 0.62, 0.96, 0.9},
    {0.92, 0.68, 0.52, 0.9},
}};

// The fill of a node whose type name is empty.
inline constexpr SceneColor kInstanceColor = {0.55, 0.7, 0.9, 0.85};
// Type nodes: without capabilities, with at least one.
inline constexpr SceneColor kTypeColor = {0.35, 0.65, 0.98, 0.92};
inline constexpr SceneColor kCapabilityColor = {0.98, 0.75, 0.32, 0.92};
// A supporting type node keeps its colour with its alpha scaled by this.
inline constexpr double kSupportingAlpha = 0.45;
// A fan node (leaves folded into one circle).
inline constexpr SceneColor kFanColor = {0.58, 0.62, 0.68, 0.8};

inline constexpr double kTypeMinPx = 6;
inline constexpr double kTypeMaxPx = 36;
inline constexpr double kSupportingScale = 0.6;
inline constexpr double kLinkMinPx = 0.5;
inline constexpr double kLinkMaxPx = 5;
inline constexpr double kInstanceRadius = 6;

// The hue of a type name (UTF-8): one of `kTypeHues`, or `kInstanceColor` for "".
[[nodiscard]] SceneColor type_hue(std::string_view name);

// The fill of a type node: `kCapabilityColor` when it has a capability, else `kTypeColor`, with
// the alpha scaled by `kSupportingAlpha` for a supporting type (0.92 x 0.45 = 0.414).
[[nodiscard]] SceneColor type_node_color(bool has_capability, bool supporting);

// 6 + 30 x min(log1p(count) / log1p(max(largest, 1)), 1), times 0.6 for a supporting type.
[[nodiscard]] double type_radius(std::uint64_t count, std::uint64_t largest, bool supporting);

// 0.5 for a count of 0 (no number known); otherwise, both numbers capped at 4294967295 and the
// heaviest raised to 1, 0.5 + 4.5 x min(log1p(count) / log1p(heaviest), 1).
[[nodiscard]] double link_width(std::uint64_t count, std::uint64_t heaviest);

// One appearance channel of a captured output: the field it maps, if any, and the name the
// output's captions show for that field.
struct ProvenanceChannel {
  std::optional<FieldRef> field;
  std::string display_name;
};

// The caption lines of the calculated channels, colour first: a channel that maps a derived field
// not mapped by the channel before it gets "{kind} · frozen visible input · revision {} · subset {}
// · {} nodes · {} relation records" when its calculation is among `calculations`, else "{display
// name} · frozen input unavailable". Unset and property channels get no line.
[[nodiscard]] std::vector<std::string> calculation_provenance_lines(
    const ProvenanceChannel& color, const ProvenanceChannel& size,
    std::span<const CalculationMeta> calculations);

}  // namespace tarnel::visual
