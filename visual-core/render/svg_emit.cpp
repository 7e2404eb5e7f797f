/*
 * Turns a laid-out scene into SVG text by running one emitter per layer over a shared, read-only
 * bundle of inputs and one byte-limited buffer. SVG paints later elements over earlier ones, so
 * the order of calls in `svg_emit` is the stacking order of the picture. The emitters build
 * elements as strings and append them without looking at the limit: the buffer remembers an
 * overflow and `svg_emit` asks for it once, at the end. Text taken from the scene is escaped
 * before it goes into a tag or an element.
 */
#include "visual-core/render/svg_emit.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"
#include "visual-core/render/grouped_digits.h"
#include "visual-core/render/svg_map.h"
#include "visual-core/render/svg_text.h"

namespace tarnel::visual {

namespace {

// Font names with spaces are quoted with apostrophes because `SvgTag::attr` writes its values
// between double quotes.
constexpr std::string_view kSansStack =
    "ui-sans-serif, system-ui, -apple-system, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, "
    "sans-serif";
constexpr std::string_view kMonoStack =
    "ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, monospace";

// The initialisers follow the member order of `SvgTheme`: background, line, label text, muted,
// panel text, accent, then the chip's fill and stroke opacity. The six colours share one type, so
// reordering the struct would swap them without a compile error.
constexpr SvgTheme kLightTheme = {"#ffffff", "#57606a", "#1f2328", "#656d76",
                                  "#1f2328", "#bc4c00", 0.82,      0.35};
constexpr SvgTheme kDarkTheme = {"#0d1117", "#8b949e", "#e6edf3", "#8b949e",
                                 "#c9d1d9", "#f0883e", 0.78,      0.35};

// Margin on all four sides of an island's bounds. The caption offsets in `emit_islands` are
// separate numbers and do not follow a change here.
constexpr double kIslandPad = 16;
// Cosine and sine of 0.85 radians, half the opening angle of a fan wedge; the two have to change
// together.
constexpr double kWedgeCos = 0.6599831458849822;
constexpr double kWedgeSin = 0.7512804051402927;
// Distance between the left edges of neighbouring badges; a badge is 28 wide, which leaves a gap
// of 6.
constexpr double kBadgePitch = 34;
constexpr double kPanelRow = 19.2;
// The panel is sized from this figure and not from measured text, so it has to suit the font size
// set in `emit_panel`.
constexpr double kPanelCharWidth = 7.25;

using EmitPoint = std::pair<double, double>;

// Holds references, so it must not outlive the arguments of `svg_emit`, which builds it and passes
// it down.
struct EmitInputs {
  const Scene& scene;
  const LayoutResult& layout;
  const SvgTheme& theme;
  std::uint32_t width;
  std::uint32_t height;

  // Positions are indexed by node and may be fewer than the nodes. Indexes coming from islands and
  // links are tested here before they are used to read either vector.
  [[nodiscard]] bool drawable(std::uint64_t node) const {
    return node < scene.nodes.size() && node < layout.positions.size();
  }
};

// Steps from one character end to the next, so a character of several bytes counts once. Counting
// bytes would make the panel too wide for text outside ASCII.
std::uint64_t emit_scalar_count(std::string_view text) {
  std::uint64_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = engine::character_end(text, at)) ++count;
  return count;
}

// The closing part of an element opened by `SvgTag::open` that holds only a `title`.
std::string emit_titled(SvgTag tag, std::string_view name, std::string_view escaped_title) {
  // The result is the whole element, opening tag included. `name` must equal the name the tag was
  // made with, and the title must already be escaped, since both are pasted in as they are.
  std::string text = std::move(tag).open();
  text += "<title>";
  text += escaped_title;
  text += "</title></";
  text += name;
  text += ">\n";
  return text;
}

void emit_head(SvgBuffer& out, const EmitInputs& in) {
  out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  const std::string w = std::to_string(in.width);
  const std::string h = std::to_string(in.height);
  // The view box has the same size as the canvas, so layout positions are written as they are,
  // without scaling.
  out.append(SvgTag("svg")
                 .attr("xmlns", "http://www.w3.org/2000/svg")
                 .attr("width", w)
                 .attr("height", h)
                 .attr("viewBox", "0 0 " + w + " " + h)
                 .attr("font-family", xml_escape(kSansStack))
                 .open() +
             "\n");
  const std::string title = in.scene.notes.empty() ? "graph" : xml_escape(in.scene.notes.front());
  out.append("<title>" + title + "</title>\n");
  out.append(
      SvgTag("rect").attr("width", w).attr("height", h).attr("fill", in.theme.background).end());
}

// Draws a padded box around the circles of each island's drawable members. A single member at
// (100, 100) with radius 10 has bounds 90 to 110, so its box starts at 74 and is 20 + 32 = 52
// wide.
void emit_islands(SvgBuffer& out, const EmitInputs& in) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const Island& island : in.layout.islands) {
    // The inverted infinite bounds let the first drawable member set all four sides. With no such
    // member they stay infinite, and the finite check after the loop then skips both box and
    // caption.
    double left = inf, top = inf, right = -inf, bottom = -inf;
    for (const std::size_t member : island.members) {
      if (!in.drawable(member)) continue;
      const auto [x, y] = in.layout.positions[member];
      const double r = in.scene.nodes[member].radius;
      left = std::fmin(left, x - r);
      top = std::fmin(top, y - r);
      right = std::fmax(right, x + r);
      bottom = std::fmax(bottom, y + r);
    }
    if (!std::isfinite(left) || !std::isfinite(top)) continue;
    SvgTag box("rect");
    box.number("x", left - kIslandPad)
        .number("y", top - kIslandPad)
        .number("width", right - left + 2 * kIslandPad)
        .number("height", bottom - top + 2 * kIslandPad)
        .number("rx", 22);
    if (island.is_tray) {
      box.attr("fill", "none")
          .attr("stroke", in.theme.line)
          .attr("stroke-opacity", "0.16")
          .attr("stroke-width", "1")
          .attr("stroke-dasharray", "4 6");
    } else {
      box.attr("fill", in.theme.line)
          .attr("fill-opacity", "0.045")
          .attr("stroke", in.theme.line)
          .attr("stroke-opacity", "0.16")
          .attr("stroke-width", "1");
    }
    out.append(std::move(box).end());
    if (island.caption) {
      // The box begins at top - 16, so a baseline at top - 21 puts the caption 5 units above its
      // edge.
      out.append(SvgTag("text")
                     .number("x", left - 14)
                     .number("y", top - 21)
                     .attr("fill", in.theme.line)
                     .attr("fill-opacity", "0.55")
                     .attr("font-family", kMonoStack)
                     .attr("font-size", "11")
                     .open() +
                 xml_escape_line(*island.caption) + "</text>\n");
    }
  }
}

// Strokes get thinner and fainter as the number of links grows. The lines are collected in two
// strings first, because the scene may mix both kinds while all links between islands have to be
// painted below the others.
void emit_links(SvgBuffer& out, const EmitInputs& in, float edge_opacity) {
  const Scene& scene = in.scene;
  if (scene.links.empty()) return;
  const std::size_t n = scene.nodes.size();
  // Marks a node that belongs to no island. A link with such an end is treated as lying within an
  // island and gets the stronger opacity.
  constexpr std::size_t kNoIsland = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> island_of(n, kNoIsland);
  for (std::size_t i = 0; i < in.layout.islands.size(); ++i) {
    for (const std::size_t member : in.layout.islands[i].members) {
      // The test keeps a member index beyond the nodes from writing past the vector. A node listed
      // in two islands counts for the later one.
      if (member < n) island_of[member] = i;
    }
  }
  // Up to 250 links this is 1. With 1000 links it is 0.5, so strokes keep 0.75 of their width, and
  // an edge opacity of 1 becomes 0.5 * 0.45 = 0.225. The floor of 0.3 holds from 2778 links on.
  // The count includes links skipped below, and the early return has ruled out a division by zero.
  const double a = std::clamp(std::sqrt(250.0 / static_cast<double>(scene.links.size())), 0.3, 1.0);
  const double factor = 0.5 + 0.5 * a;
  const double opacity = a * (static_cast<double>(edge_opacity) * 0.45);

  std::string cross;
  std::string within;
  for (const SceneLink& link : scene.links) {
    if (link.source == link.target || !in.drawable(link.source) || !in.drawable(link.target)) {
      continue;
    }
    const std::size_t s = island_of[link.source];
    const std::size_t t = island_of[link.target];
    const bool between = s != kNoIsland && t != kNoIsland && s != t;
    const auto [x1, y1] = in.layout.positions[link.source];
    const auto [x2, y2] = in.layout.positions[link.target];
    (between ? cross : within) += SvgTag("line")
                                      .number("x1", x1)
                                      .number("y1", y1)
                                      .number("x2", x2)
                                      .number("y2", y2)
                                      .number("stroke-width", link.width * factor)
                                      .end();
  }
  // Colour, opacity and cap are inherited from the group, so a line carries only its ends and
  // width. Stroke opacity acts on each line separately, so overlapping links add up. A pass
  // without lines writes no empty group.
  const auto pass = [&](const std::string& lines, double group_opacity) {
    if (lines.empty()) return;
    out.append(SvgTag("g")
                   .attr("stroke", in.theme.line)
                   .number("stroke-opacity", group_opacity)
                   .attr("stroke-linecap", "round")
                   .open() +
               "\n");
    out.append(lines);
    out.append("</g>\n");
  };
  pass(cross, 0.45 * opacity);
  pass(within, opacity);
}

// The unit vector from the fan's linked neighbour to the fan, or (1, 0).
EmitPoint emit_fan_direction(const EmitInputs& in, std::size_t node) {
  const EmitPoint at = in.layout.positions[node];
  // The first link in scene order whose other end is drawable decides the direction; later links
  // have no say.
  for (const SceneLink& link : in.scene.links) {
    std::uint64_t other = 0;
    if (link.source == node) {
      other = link.target;
    } else if (link.target == node) {
      other = link.source;
    } else {
      continue;
    }
    if (!in.drawable(other)) continue;
    const EmitPoint from = in.layout.positions[other];
    const double dx = at.first - from.first;
    const double dy = at.second - from.second;
    const double distance = std::hypot(dx, dy);
    // Nodes at practically the same spot define no direction, and dividing by their distance would
    // give huge or undefined values.
    if (distance <= 1e-9) return {1, 0};
    return {dx / distance, dy / distance};
  }
  return {1, 0};
}

std::string emit_point(EmitPoint p) { return svg_number(p.first) + " " + svg_number(p.second); }

void emit_nodes(SvgBuffer& out, const EmitInputs& in) {
  const Scene& scene = in.scene;
  out.append("<g>\n");
  std::vector<std::size_t> order(scene.nodes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // `strong_order` stays a valid ordering even for NaN radii, where a plain `<` would break what
  // the sort requires. The swapped operands put larger radii first. Slot and then index settle
  // equal radii, so the outcome does not depend on how the sort treats equal elements.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const auto by_radius = std::strong_order(scene.nodes[b].radius, scene.nodes[a].radius);
    if (by_radius != 0) return by_radius < 0;
    if (scene.nodes[a].slot != scene.nodes[b].slot)
      return scene.nodes[a].slot < scene.nodes[b].slot;
    return a < b;
  });
  for (const std::size_t i : order) {
    if (!in.drawable(i)) continue;
    const SceneNode& node = scene.nodes[i];
    const auto [x, y] = in.layout.positions[i];
    const double r = node.radius;
    // `svg_color_text` writes only red, green and blue, so the alpha travels separately in the
    // opacity attributes.
    const double alpha = node.color[3];
    const std::string color = svg_color_text(node.color);
    const std::string title = xml_escape(node.title);
    if (node.fan) {
      const auto [u, v] = emit_fan_direction(in, i);
      // The tip lies behind the node's position, towards the linked neighbour, and the wedge opens
      // away from it. For a node at (100, 100) with radius 10 and direction (1, 0) the tip is
      // (94.5, 100), the reach is 16, and the arc runs from (105.06, 87.98) to (105.06, 112.02).
      const EmitPoint apex = {x - 0.55 * r * u, y - 0.55 * r * v};
      const double reach = 1.6 * r;
      // d turned by -0.85 and by +0.85 radians.
      const EmitPoint b1 = {apex.first + reach * (u * kWedgeCos + v * kWedgeSin),
                            apex.second + reach * (-u * kWedgeSin + v * kWedgeCos)};
      const EmitPoint b2 = {apex.first + reach * (u * kWedgeCos - v * kWedgeSin),
                            apex.second + reach * (u * kWedgeSin + v * kWedgeCos)};
      // The arc flags 0 and 1 select the short arc in the direction of growing angle. The wedge
      // spans 1.7 radians, less than half a turn, so this is the edge that bulges outward;
      // swapping b1 and b2 would bend it inward.
      const std::string d = "M " + emit_point(apex) + " L " + emit_point(b1) + " A " +
                            svg_number(reach) + " " + svg_number(reach) + " 0 0 1 " +
                            emit_point(b2) + " Z";
      SvgTag wedge("path");
      wedge.attr("d", d)
          .attr("fill", color)
          .number("fill-opacity", 0.45 * alpha)
          .attr("stroke", color)
          .number("stroke-opacity", std::min(1.6 * alpha, 1.0))
          .attr("stroke-width", "1.5")
          .attr("stroke-dasharray", "5 3");
      out.append(emit_titled(std::move(wedge), "path", title));
      continue;
    }
    // The halo and the ring are appended before the node's own circle, so that the circle lies on
    // top of them.
    if (node.centre) {
      out.append(SvgTag("circle")
                     .number("cx", x)
                     .number("cy", y)
                     .number("r", 2.6 * r)
                     .attr("fill", color)
                     .attr("fill-opacity", "0.12")
                     .end());
      out.append(SvgTag("circle")
                     .number("cx", x)
                     .number("cy", y)
                     .number("r", 1.7 * r)
                     .attr("fill", "none")
                     .attr("stroke", color)
                     .attr("stroke-opacity", "0.55")
                     .attr("stroke-width", "1.5")
                     .end());
    }
    // The outline is 1.9 times as opaque as the fill, capped at 1: an alpha of 0.4 gives 0.76,
    // while 0.6 would give 1.14 and is written as 1.
    SvgTag circle("circle");
    circle.number("cx", x)
        .number("cy", y)
        .number("r", r)
        .attr("fill", color)
        .number("fill-opacity", alpha)
        .attr("stroke", color)
        .number("stroke-opacity", std::min(1.9 * alpha, 1.0))
        .attr("stroke-width", "1");
    out.append(emit_titled(std::move(circle), "circle", title));
  }
  out.append("</g>\n");
}

void emit_labels(SvgBuffer& out, const EmitInputs& in, std::span<const PlacedLabel> placed) {
  if (placed.empty()) return;
  const std::vector<LabelSpec> specs = label_specs(in.scene, in.layout);
  std::unordered_map<std::uint32_t, const LabelSpec*> by_slot;
  // The map points into `specs`, which must therefore stay unchanged until the loop below is done.
  // It is only looked up by slot, not iterated, so its hash order cannot reach the output. If two
  // specs share a slot, the last one is used.
  for (const LabelSpec& spec : specs) by_slot.insert_or_assign(spec.slot, &spec);
  const double W = in.width;
  const double H = in.height;
  const SvgTheme& theme = in.theme;
  out.append("<g font-size=\"12\">\n");
  for (const PlacedLabel& label : placed) {
    const auto found = by_slot.find(label.slot);
    if (found == by_slot.end()) continue;
    const LabelSpec& spec = *found->second;
    // Text, count and badges are all placed relative to this box, so the parts of a chip move
    // together.
    const ChipBox box = chip_box(spec, label.x, label.y, W, H);
    const double w = box.width;
    const double left = box.left;
    const double top = box.top;
    out.append(SvgTag("rect")
                   .number("x", left)
                   .number("y", top)
                   .number("width", w)
                   .number("height", kLabelChipHeight)
                   .number("rx", 5)
                   .attr("fill", theme.background)
                   .number("fill-opacity", spec.dimmed ? 0.55 : theme.chip_fill_opacity)
                   .attr("stroke", theme.line)
                   .number("stroke-opacity", spec.dimmed ? 0.18 : theme.chip_stroke_opacity)
                   .end());
    // The text element stays open until the count is added. As a `tspan` inside it, the count
    // follows the end of the name with a shift of 6, and the width of the name need not be known.
    std::string name = SvgTag("text")
                           .number("x", left + 7)
                           .number("y", top + 14)
                           .attr("fill", spec.dimmed ? theme.muted : theme.label_text)
                           .attr("font-weight", spec.dimmed ? "500" : "600")
                           .open();
    name += xml_escape_line(spec.text);
    if (spec.show_count) {
      name += SvgTag("tspan")
                  .attr("fill", theme.muted)
                  .attr("font-weight", "400")
                  .number("dx", 6)
                  .open();
      name += xml_escape(grouped_digits(spec.weight));
      name += "</tspan>";
    }
    name += "</text>\n";
    out.append(name);
    const double n = static_cast<double>(spec.badges.size());
    for (std::size_t i = 0; i < spec.badges.size(); ++i) {
      // Badges are aligned to the right edge and keep their order. With w = 120 and two badges
      // they start at left + 51 and left + 85, and the last one ends at left + 113, 7 before the
      // edge.
      const double bx = left + w - 1 - kBadgePitch * n + kBadgePitch * static_cast<double>(i);
      const SvgBadge badge = svg_badge(spec.badges[i]);
      SvgTag chip("rect");
      chip.number("x", bx)
          .number("y", top + 3)
          .number("width", 28)
          .attr("height", "14")
          .attr("rx", "7")
          .attr("fill", badge.color);
      out.append(emit_titled(std::move(chip), "rect", xml_escape(badge.title)));
      out.append(SvgTag("text")
                     .number("x", bx + 5)
                     .number("y", top + 13)
                     .attr("fill", "#ffffff")
                     .attr("font-size", "10")
                     .attr("font-weight", "700")
                     .attr("letter-spacing", "0.4")
                     .open() +
                 xml_escape(engine::unicode_upper(spec.badges[i])) + "</text>\n");
    }
  }
  out.append("</g>\n");
}

void emit_panel(SvgBuffer& out, const EmitInputs& in) {
  const Scene& scene = in.scene;
  // A legend alone brings up no panel; it is drawn only along with notes or banners.
  if (scene.notes.empty() && scene.banners.empty()) return;
  const SvgTheme& theme = in.theme;
  std::uint64_t widest = 0;
  for (const std::string& line : scene.notes) widest = std::max(widest, emit_scalar_count(line));
  for (const std::string& line : scene.banners) widest = std::max(widest, emit_scalar_count(line));
  for (const LegendEntry& entry : scene.legend) {
    // Legend text starts at x = 42 and the other rows at 24. Those 18 units are about 2.5
    // characters of 7.25, which the 3 extra characters cover.
    widest = std::max(widest, emit_scalar_count(entry.text) + 3);
  }
  const std::size_t rows = scene.notes.size() + scene.banners.size() + scene.legend.size();
  // With 40 characters in the widest line and 3 rows the panel is 40 * 7.25 + 24 = 314 wide and 3
  // * 19.2 + 16 = 73.6 high.
  out.append(SvgTag("rect")
                 .attr("x", "12")
                 .attr("y", "12")
                 .number("width", static_cast<double>(widest) * kPanelCharWidth + 24)
                 .number("height", static_cast<double>(rows) * kPanelRow + 16)
                 .attr("rx", "6")
                 .attr("fill", theme.background)
                 .attr("fill-opacity", "0.85")
                 .attr("stroke", theme.line)
                 .attr("stroke-opacity", "0.30")
                 .end());
  out.append(
      SvgTag("g").attr("font-family", xml_escape(kMonoStack)).number("font-size", 12).open() +
      "\n");
  std::size_t k = 0;
  // Reads the shared row counter `k`, so it has to be called before `k` moves on. Row 0 has its
  // baseline at 0.75 * 19.2 + 20 = 34.4, row 1 at 53.6.
  const auto baseline = [&] { return (static_cast<double>(k) + 0.75) * kPanelRow + 20; };
  const auto line = [&](std::string_view text, std::string_view fill) {
    out.append(SvgTag("text").number("x", 24).number("y", baseline()).attr("fill", fill).open() +
               xml_escape_line(text) + "</text>\n");
    ++k;
  };
  for (const std::string& note : scene.notes) line(note, theme.panel_text);
  for (const std::string& banner : scene.banners) line(banner, theme.accent);
  for (const LegendEntry& entry : scene.legend) {
    const double y = baseline();
    if (entry.swatch) {
      out.append(SvgTag("rect")
                     .number("x", 24)
                     .number("y", y - 9)
                     .attr("width", "10")
                     .attr("height", "10")
                     .attr("fill", svg_color_text(*entry.swatch))
                     .end());
    }
    // The indent is the same with and without a swatch, so legend texts line up.
    out.append(SvgTag("text").number("x", 42).number("y", y).attr("fill", theme.panel_text).open() +
               xml_escape_line(entry.text) + "</text>\n");
    ++k;
  }
  out.append("</g>\n");
}

}  // namespace

SvgBadge svg_badge(std::string_view name) {
  if (name == "ts") return {"#9e6a03", "has timeseries data"};
  if (name == "geo") return {"#2ea043", "has WKT geometry"};
  if (name == "loc") return {"#2ea043", "has lat/lon locations"};
  if (name == "vec") return {"#8957e5", "has embedding vectors"};
  return {"#1f6feb", ""};
}

// Any value other than `Light` gets the dark theme. Both themes have static storage, so
// `EmitInputs` can keep the reference.
const SvgTheme& svg_theme(RenderTheme theme) {
  return theme == RenderTheme::Light ? kLightTheme : kDarkTheme;
}

std::expected<std::string, std::string> svg_emit(const Scene& scene, const LayoutResult& layout,
                                                 const std::optional<SvgMap>& map,
                                                 std::uint32_t width, std::uint32_t height,
                                                 RenderTheme theme, float edge_opacity,
                                                 std::span<const PlacedLabel> placed,
                                                 std::uint64_t limit) {
  const EmitInputs in{scene, layout, svg_theme(theme), width, height};
  SvgBuffer out(limit);
  emit_head(out, in);
  if (map) svg_append_map(out, *map, in.theme);
  emit_islands(out, in);
  emit_links(out, in, edge_opacity);
  emit_nodes(out, in);
  emit_labels(out, in, placed);
  emit_panel(out, in);
  out.append("</svg>\n");
  // Asked only after the closing tag, which counts towards the limit as well. After an overflow
  // the remaining emitters still run, but the buffer drops what they append.
  if (out.overflowed()) return std::unexpected(std::string(kSvgLimitText));
  return std::move(out).take();
}

}  // namespace tarnel::visual
