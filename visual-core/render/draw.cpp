/*
 * Turns a scene into a finished SVG or PNG picture. scene_draw settles whether the picture is
 * geographic, folds fans on a crowded canvas, adds notes, picks a structure and runs one layout
 * kernel; it then adjusts positions, places labels and emits the SVG, from which a PNG is made if
 * asked for. The stages share one scene, which they change in place, so their order matters:
 * links, radii and the text band are read only after the steps that alter them. The stop signal is
 * polled between stages.
 */
#include "visual-core/render/draw.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <utility>
#include <variant>

#include "visual-core/render/draw_fans.h"
#include "visual-core/render/draw_room.h"
#include "visual-core/render/geo/land_map.h"
#include "visual-core/render/grouped_digits.h"
#include "visual-core/render/labels/label_placement.h"
#include "visual-core/render/layout/force_layout.h"
#include "visual-core/render/layout/geo_layout.h"
#include "visual-core/render/layout/islands_layout.h"
#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/layout/radial_layout.h"
#include "visual-core/render/node_coordinate.h"
#include "visual-core/render/png_from_svg.h"
#include "visual-core/render/structure.h"
#include "visual-core/render/svg_emit.h"

namespace tarnel::visual {

namespace {

// Caps at the largest 32-bit value instead of wrapping.
std::uint32_t draw_count(std::size_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Pairs keep the order of scene.links and hold positions in scene.nodes, so they are valid only
// while that node list stays unchanged. Self-loops are included.
std::vector<LayoutLink> draw_link_pairs(const Scene& scene) {
  std::vector<LayoutLink> pairs;
  pairs.reserve(scene.links.size());
  for (const SceneLink& link : scene.links) {
    pairs.emplace_back(static_cast<std::size_t>(link.source),
                       static_cast<std::size_t>(link.target));
  }
  return pairs;
}

void draw_mark_centre(SceneNode& node) {
  // A node that stands for a fan is never made a centre.
  if (node.fan.has_value()) return;
  node.emphasised = true;
  node.centre = true;
  // Raises small nodes to 15 and leaves larger ones alone. The layout reads radii later, so
  // marking has to come before it.
  node.radius = std::max(node.radius, 15.0);
}

// Marks the structure's centres: a hub's seed, and within each group of more than one node the
// hub the automatic choice finds among its own links.
void draw_mark_centres(Scene& scene, const LayoutStructure& structure,
                       std::span<const LayoutLink> pairs) {
  if (const auto* hub = std::get_if<StructureHub>(&structure)) {
    if (hub->seed < scene.nodes.size()) draw_mark_centre(scene.nodes[hub->seed]);
    return;
  }
  const auto* groups = std::get_if<StructureGroups>(&structure);
  if (groups == nullptr) return;
  const std::size_t n = scene.nodes.size();
  std::vector<std::vector<std::size_t>> members(groups->count);
  // auto_structure numbers a group's nodes from 0, so each node needs its position within its
  // group. With membership 0, 1, 0, node 2 becomes local 1 of group 0, and a link between nodes 0
  // and 2 becomes 0 to 1.
  std::vector<std::size_t> local(n, 0);
  for (std::size_t i = 0; i < n && i < groups->membership.size(); ++i) {
    const std::uint32_t group = groups->membership[i];
    if (group >= groups->count) continue;
    local[i] = members[group].size();
    members[group].push_back(i);
  }
  std::vector<std::vector<LayoutLink>> group_links(groups->count);
  for (const auto& [source, target] : pairs) {
    if (source >= n || target >= n || source >= groups->membership.size() ||
        target >= groups->membership.size()) {
      continue;
    }
    const std::uint32_t group = groups->membership[source];
    // Links between different groups are dropped, because local positions mean nothing outside
    // their own group.
    if (group >= groups->count || group != groups->membership[target]) continue;
    group_links[group].emplace_back(local[source], local[target]);
  }
  for (std::uint32_t group = 0; group < groups->count; ++group) {
    if (members[group].size() <= 1) continue;
    const LayoutStructure inner = auto_structure(members[group].size(), group_links[group], {});
    if (const auto* hub = std::get_if<StructureHub>(&inner)) {
      // The seed found here is a local position; members turns it back into a position in
      // scene.nodes.
      draw_mark_centre(scene.nodes[members[group][hub->seed]]);
    }
  }
}

// Packs the frame with a function that fetches land outlines for a detail level and a longitude
// and latitude box. It captures nothing and returns its own copies of the points, so it can be
// called after this function has returned.
SvgMap draw_svg_map(const MapFrame& frame) {
  SvgMap map;
  map.frame = frame;
  map.land = [](std::uint8_t level, double lon_min, double lat_min, double lon_max,
                double lat_max) {
    std::vector<LandLine> lines;
    for (const LandPolyline& polyline :
         land_map_outline(level, GeoBox{lon_min, lat_min, lon_max, lat_max})) {
      LandLine& line = lines.emplace_back();
      line.reserve(polyline.size());
      for (const ArcPoint& point : polyline) line.emplace_back(point.x, point.y);
    }
    return lines;
  };
  return map;
}

struct DrawLayout {
  LayoutResult layout;
  // Set only by the geographic kernel; empty for the others.
  std::optional<SvgMap> map;
  // The kernel that really ran, which a request for the automatic choice does not tell.
  LayoutKernel kernel = LayoutKernel::Force;
};

std::expected<DrawLayout, std::string> draw_run_kernel(const Scene& scene, bool geographic,
                                                       const LayoutStructure& structure,
                                                       std::span<const LayoutLink> pairs,
                                                       const LayoutFrame& frame, std::uint64_t seed,
                                                       const DrawStop& stop) {
  std::vector<double> radii;
  radii.reserve(scene.nodes.size());
  // Entry i belongs to node i. The values include any enlargement by draw_mark_centres, so the
  // layout leaves room for the centres.
  for (const SceneNode& node : scene.nodes) radii.push_back(node.radius);
  DrawLayout out;
  // The geographic path places nodes by coordinate and uses neither structure, links, seed nor
  // stop signal.
  if (geographic) {
    std::vector<std::optional<GeoCoordinate>> coordinates;
    coordinates.reserve(scene.nodes.size());
    for (const SceneNode& node : scene.nodes) coordinates.push_back(node.coordinate);
    auto geo = layout_geo(coordinates, radii, frame);
    if (!geo) return std::unexpected(std::move(geo.error()));
    out.layout = std::move(geo->layout);
    out.map = draw_svg_map(geo->map);
    out.kernel = LayoutKernel::Geo;
    return out;
  }
  const std::vector<std::uint32_t> groups = node_type_groups(scene.nodes);
  std::expected<LayoutResult, std::string> result;
  // The structure alone selects the kernel: a hub gives radial, groups give islands and anything
  // else force. Radial takes neither the seed nor the stop signal, so a stop during it is noticed
  // only at the next poll in scene_draw.
  if (const auto* hub = std::get_if<StructureHub>(&structure)) {
    result = layout_radial(radii, pairs, hub->seed, groups, frame);
    out.kernel = LayoutKernel::Radial;
  } else if (const auto* islands = std::get_if<StructureGroups>(&structure)) {
    result = layout_islands(radii, pairs, islands->membership, islands->count, groups, frame, seed,
                            stop);
    out.kernel = LayoutKernel::Islands;
  } else {
    result = layout_force(radii, pairs, frame, seed, stop);
    out.kernel = LayoutKernel::Force;
  }
  if (!result) return std::unexpected(std::move(result.error()));
  out.layout = std::move(*result);
  return out;
}

}  // namespace

// Takes the scene by value because folding, notes, centre marks and the final move of the banners
// all change it.
std::expected<RenderedPicture, std::string> scene_draw(Scene scene, const RenderRequest& request,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const DrawLimits& limits) {
  if (scene.nodes.empty()) return std::unexpected(std::string(kEmptySceneText));

  // Counted before folding, like the totals below, so the reported numbers describe the scene as
  // handed in: 10 links of which 2 are self-loops are reported as 8.
  const auto self_loops = static_cast<std::size_t>(std::ranges::count_if(
      scene.links, [](const SceneLink& link) { return link.source == link.target; }));
  RenderedPicture picture;
  picture.nodes = draw_count(scene.nodes.size());
  picture.links = draw_count(scene.links.size() - self_loops);
  picture.width = width;
  picture.height = height;
  picture.format = request.format;

  const LayoutKernel requested = request.kernel.value_or(LayoutKernel::Auto);
  // An explicit request for the geographic kernel wins; the nodes are consulted only under the
  // automatic choice.
  const bool geographic = requested == LayoutKernel::Geo ||
                          (requested == LayoutKernel::Auto && auto_picks_geo(scene.nodes));

  // Folding changes the scene's nodes and links, so it must come before pairs are built.
  // Geographic pictures are never folded.
  if (!geographic && canvas_crowded(scene.nodes.size(), width, height)) {
    const FanFold fold = fold_fans(scene);
    if (fold.fans > 0) {
      picture.folded = draw_count(fold.leaves);
      scene.notes.push_back(grouped_digits(fold.leaves) + " folded into " +
                            std::to_string(fold.fans) + " fans");
      // The opening count was taken before the fold; the picture shows the fans, not the leaves.
      if (scene.drawn_note && scene.drawn_note->line < scene.notes.size()) {
        // Rewrites the line in place. The note pushed above went to the end, so the stored index
        // still points at the opening count.
        scene.notes[scene.drawn_note->line] = scene_drawn_line(
            scene.nodes.size(), scene_drawn_link_count(scene.links), scene.drawn_note->unit);
      }
    }
  }
  if (self_loops > 0) {
    scene.notes.push_back(grouped_digits(self_loops) + " self-loop" + (self_loops == 1 ? "" : "s") +
                          " not drawn");
  }
  if (geographic) {
    const auto missing = static_cast<std::size_t>(std::ranges::count_if(
        scene.nodes, [](const SceneNode& node) { return !node.coordinate.has_value(); }));
    if (missing > 0) {
      scene.notes.push_back(grouped_digits(missing) + " of " + grouped_digits(scene.nodes.size()) +
                            " have no coordinate — in the tray at the foot");
    }
  }
  fit_legend(scene, width, height);

  const std::vector<LayoutLink> pairs = draw_link_pairs(scene);
  // Stays flat for a geographic picture, whose layout does not read it.
  LayoutStructure structure = StructureFlat{};
  if (!geographic) {
    const std::vector<std::size_t> pinned(scene.pinned.begin(), scene.pinned.end());
    structure = structure_for_kernel(requested, scene.nodes.size(), pairs, pinned);
    draw_mark_centres(scene, structure, pairs);
  }

  // Measured after the fold, the notes above and fit_legend, since text_band_lines reads the scene
  // they work on.
  const LayoutFrame frame{static_cast<double>(width), static_cast<double>(height),
                          text_band_height(text_band_lines(scene))};
  const auto started = std::chrono::steady_clock::now();
  if (limits.stop.stopped()) return std::unexpected(std::string(kDrawStoppedText));
  auto laid =
      draw_run_kernel(scene, geographic, structure, pairs, frame, request.seed, limits.stop);
  // Covers the kernel run only; fan placement and overlap removal come later and are not counted.
  picture.layout_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  if (!laid) return std::unexpected(std::move(laid.error()));
  picture.layout_kernel = laid->kernel;
  LayoutResult& layout = laid->layout;

  // Fans need the positions the kernel produced, and are placed before overlaps are resolved so
  // that they take part in that step.
  if (std::ranges::any_of(scene.nodes,
                          [](const SceneNode& node) { return node.fan.has_value(); })) {
    place_fans(scene, layout, frame);
  }
  // Geographic nodes are left out because shifting them would take them off their coordinates.
  if (!geographic) {
    std::vector<double> radii;
    radii.reserve(scene.nodes.size());
    for (const SceneNode& node : scene.nodes) radii.push_back(node.radius);
    resolve_overlaps(layout.positions, radii, frame);
  }

  if (limits.stop.stopped()) return std::unexpected(std::string(kDrawStoppedText));
  std::vector<LabelSpec> candidates = label_specs(scene, layout);
  hang_edge_side_labels(candidates, scene, layout, width);
  // A density of exactly 1 means no thinning, and a scene that wants all its labels is never
  // thinned.
  const bool thinned = limits.label_density != 1.0F && !scene.place_all_labels;
  if (thinned) candidates = thin_labels(std::move(candidates), limits.label_density);
  const std::vector<PlacedLabel> placed =
      choose(candidates, thinned ? false : scene.place_all_labels, label_capacity(width, height),
             width, height);
  // Reports a shortfall only: 31 labels placed for 40 nodes gives "31 of 40 names shown", while a
  // full set leaves names_shown unset.
  if (scene.place_all_labels && placed.size() < scene.nodes.size()) {
    scene.notes.push_back(grouped_digits(placed.size()) + " of " +
                          grouped_digits(scene.nodes.size()) + " names shown");
    picture.names_shown = draw_count(placed.size());
  }

  if (limits.stop.stopped()) return std::unexpected(std::string(kDrawStoppedText));
  // An unbounded draw passes the largest 64-bit value as its byte limit. On failure the error is
  // returned and no partial picture.
  auto svg =
      svg_emit(scene, layout, laid->map, width, height, request.theme, limits.edge_opacity, placed,
               limits.bounded ? kBoundedSvgBytes : std::numeric_limits<std::uint64_t>::max());
  if (!svg) return std::unexpected(std::move(svg.error()));
  // The PNG is made from the finished SVG, so the SVG byte limit applies to both formats.
  if (request.format == ImageFormat::Png) {
    if (limits.stop.stopped()) return std::unexpected(std::string(kDrawStoppedText));
    auto png = png_from_svg(*svg, width, height);
    if (!png) return std::unexpected(std::move(png.error()));
    picture.bytes = std::move(*png);
  } else {
    picture.bytes = std::move(*svg);
  }

  // Both type counts are set together; the dereference of types_shown below relies on that.
  if (scene.types_total.has_value()) {
    picture.types_shown = draw_count(scene.nodes.size());
    picture.types_total = scene.types_total;
  }
  // Types left off the meta-graph are cut as much as rows left off a slice.
  picture.truncated = !scene.banners.empty() ||
                      (picture.types_total && *picture.types_shown < *picture.types_total);
  // Moved out only now, because the truncated flag above still had to look at the banners.
  picture.banners = std::move(scene.banners);
  return picture;
}

}  // namespace tarnel::visual
