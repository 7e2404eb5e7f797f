/*
 * Builds a scene from a session's type-level graph, sized to what the canvas can label. The
 * capacity from width and height limits how many types are kept, ranked by count; nodes are then
 * added in catalogue order, and a map from slot to scene index lets links be attached afterwards.
 * Node sizes and link widths are scaled against the whole catalogue, not only the drawn part.
 */
#include "visual-core/render/meta_scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/base/result.h"
#include "visual-core/render/encoding.h"
#include "visual-core/render/grouped_digits.h"
#include "visual-core/render/scene_from_view.h"

namespace tarnel::visual {

namespace {

constexpr std::uint64_t kMetaCellWidth = 130;
constexpr std::uint64_t kMetaCellHeight = 30;
// Rows at the top of the canvas kept for the text panel.
constexpr std::uint64_t kMetaBandRows = 4;
constexpr std::uint64_t kMetaCellsPerLabel = 3;

}  // namespace

// Integer division drops partial cells. A 1300 x 800 canvas has 10 columns and 26 rows; 22 rows
// remain below the band, giving 220 cells and 73 labels. With four rows or fewer no cell remains,
// and the final max still answers 1.
std::uint64_t meta_scene_capacity(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t columns = std::max<std::uint64_t>(width / kMetaCellWidth, 1);
  const std::uint64_t rows = std::max<std::uint64_t>(height / kMetaCellHeight, 1);
  const std::uint64_t cells = (rows > kMetaBandRows ? rows - kMetaBandRows : 0) * columns;
  return std::max<std::uint64_t>(cells / kMetaCellsPerLabel, 1);
}

Scene meta_scene_from(const MetaGraphMeta& meta, const SessionInfo& info, std::uint32_t width,
                      std::uint32_t height) {
  const std::vector<MetaGraphNode>& types = meta.nodes;
  std::uint64_t largest = 0;
  for (const MetaGraphNode& type : types) largest = std::max<std::uint64_t>(largest, type.count);
  // With no types, or only zero counts, the scale passed to type_radius is still 1, not 0.
  largest = std::max<std::uint64_t>(largest, 1);

  std::vector<std::size_t> ranked(types.size());
  for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
  // Largest count first, then name; catalogue order decides only when both are equal.
  std::ranges::stable_sort(ranked, [&](std::size_t a, std::size_t b) {
    if (types[a].count != types[b].count) return types[a].count > types[b].count;
    return types[a].name < types[b].name;
  });
  const std::size_t chosen_count = static_cast<std::size_t>(
      std::min<std::uint64_t>(meta_scene_capacity(width, height), types.size()));
  std::vector<bool> chosen(types.size(), false);
  for (std::size_t i = 0; i < chosen_count; ++i) chosen[ranked[i]] = true;

  Scene scene;
  std::map<std::uint32_t, std::uint64_t> node_of_slot;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!chosen[i]) continue;
    const MetaGraphNode& type = types[i];
    SceneNode node;
    node.title = type.name;
    node.node_type = type.name;
    node.badges = type.capabilities;
    node.weight = type.count;
    node.supporting = type.supporting;
    node.is_type = true;
    node.radius = type_radius(type.count, largest, type.supporting);
    node.color = type_node_color(!type.capabilities.empty(), type.supporting);
    node.slot = type.slot;
    // Read before the push, so the size is the index this node is about to get. A repeated slot
    // keeps its first node.
    node_of_slot.emplace(type.slot, scene.nodes.size());
    scene.nodes.push_back(std::move(node));
  }

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> sums;
  for (const MetaGraphEdge& pair : meta.edges) {
    // minmax makes the key ignore direction: a count of 3 from slot 2 to 5 and 4 from 5 to 2 both
    // land under (2, 5) and sum to 7.
    sums[std::minmax(pair.source_slot, pair.target_slot)] += pair.count;
  }
  std::uint64_t heaviest = 0;
  // Pairs with an undrawn end count too, so even the widest drawn link may fall short of the
  // heaviest.
  for (const auto& [pair, sum] : sums) heaviest = std::max(heaviest, sum);
  heaviest = std::max<std::uint64_t>(heaviest, 1);
  for (const MetaGraphEdge& pair : meta.edges) {
    const auto source = node_of_slot.find(pair.source_slot);
    const auto target = node_of_slot.find(pair.target_slot);
    if (source == node_of_slot.end() || target == node_of_slot.end()) continue;
    // Opposite directions stay separate links, each as wide as their shared sum.
    const std::uint64_t sum = sums[std::minmax(pair.source_slot, pair.target_slot)];
    scene.links.push_back({source->second, target->second, link_width(sum, heaviest)});
  }

  if (meta.node_bound.truncated) {
    scene.banners.push_back("showing " + std::to_string(meta.node_bound.returned) + " of " +
                            std::to_string(meta.node_bound.total) + " types");
  }
  if (meta.edge_bound.truncated) {
    scene.banners.push_back("showing " + std::to_string(meta.edge_bound.returned) + " of " +
                            std::to_string(meta.edge_bound.total) + " relationships");
  }
  scene.notes =
      scene_opening_lines(info, scene.nodes.size(), scene_drawn_link_count(scene.links), "types");
  scene.drawn_note = DrawnNote{kOpeningDrawnLine, "types"};
  const bool fewer = chosen_count < types.size();
  if (fewer) {
    scene.notes.push_back("top " + grouped_digits(chosen_count) + " of " +
                          grouped_digits(types.size()) + " types shown — render larger for all");
    // Set only when the canvas left types out, and capped at the 32-bit maximum instead of
    // wrapping.
    scene.types_total =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(types.size(), 4294967295ULL));
  }
  scene.place_all_labels = true;
  return scene;
}

std::expected<Scene, CoreError> meta_scene(const Session& session, std::uint32_t width,
                                           std::uint32_t height) {
  TARNEL_TRY(const SessionInfo info, session_build_info(session));
  return meta_scene_from(session.catalogue()->meta, info, width, height);
}

}  // namespace tarnel::visual
