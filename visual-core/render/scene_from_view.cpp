/*
 * Turns the shared view into a scene in two steps: the slot entries become nodes, with a record of
 * which node index each slot got, then the view's edges become links by looking both ends up in
 * that record. The session's catalogue supplies what a type slot itself does not carry: count,
 * badges and the supporting flag. It also supplies the relationship counts, which are summed per
 * pair of slots before the first link is made, because a width depends on the heaviest pair. The
 * notes come last, since they count the finished nodes and links.
 */
#include "visual-core/render/scene_from_view.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/base/result.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/render/grouped_digits.h"
#include "visual-core/render/node_coordinate.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {

namespace {

// Marks a slot that has no node in the scene; node indices are counted up from 0.
constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// A type the catalogue does not know (`known` is null) still becomes a node, with weight 0, no
// badges and supporting false.
SceneNode scene_type_node(const SlotEntry::Type& type, const MetaGraphNode* known,
                          std::uint64_t largest) {
  SceneNode node;
  node.title = type.name;
  node.node_type = type.name;
  node.is_type = true;
  if (known != nullptr) {
    node.weight = known->count;
    node.badges = known->capabilities;
    node.supporting = known->supporting;
  }
  // Radius and fill are derived from the weight, badges and supporting flag, so those must be set
  // before this point.
  node.radius = type_radius(node.weight, largest, node.supporting);
  node.color = type_node_color(!node.badges.empty(), node.supporting);
  return node;
}

}  // namespace

SceneNode scene_instance_node(const engine::DirGraph& graph, const std::string& node_type,
                              std::uint32_t node_index, const std::string& title) {
  SceneNode node;
  node.node_type = node_type;
  node.title = title.empty() ? node_type + " " + std::to_string(node_index) : title;
  node.coordinate = node_coordinate(graph, node_type, node_index);
  node.color = type_hue(node_type);
  node.radius = kInstanceRadius;
  node.weight = 1;
  return node;
}

std::string scene_last_change_banner(const LastSlice& last_slice) {
  return "the view's last change (" + std::string(mutation_kind_name(last_slice.kind)) +
         ") was bounded: " + last_slice.banner.value_or(std::string());
}

std::vector<std::string> scene_opening_lines(const SessionInfo& info, std::uint64_t nodes_drawn,
                                             std::uint64_t links_drawn, std::string_view unit) {
  return {
      info.graph,
      "tier " + std::string(detail_tier_name(info.tier)) + " · " +
          grouped_digits(info.stats.node_count) + " nodes / " +
          grouped_digits(info.stats.edge_count) + " edges",
      scene_drawn_line(nodes_drawn, links_drawn, unit),
  };
}

std::expected<std::vector<std::string>, CoreError> scene_opening_notes(const Session& session,
                                                                       std::uint64_t nodes_drawn,
                                                                       std::uint64_t links_drawn,
                                                                       std::string_view unit) {
  TARNEL_TRY(const SessionInfo info, session_build_info(session));
  return scene_opening_lines(info, nodes_drawn, links_drawn, unit);
}

std::expected<Scene, CoreError> scene_from_view(const Session& session) {
  // The information record takes the lock itself: read it before this build takes it.
  TARNEL_TRY(const SessionInfo info, session_build_info(session));
  const engine::DirGraph& graph = *session.store();
  const MetaGraphMeta& meta = session.catalogue()->meta;
  // Locals are destroyed in reverse order, so the view lock taken below is released before this
  // scope ends; both last until the scene is complete.
  const auto read_scope = view_read_scope(graph);
  TARNEL_TRY(const auto guard, session_read_lock(session));
  const SharedView& view = guard.view();
  const SlotTable& table = view.slots;

  std::unordered_map<std::string_view, const MetaGraphNode*> types;
  for (const MetaGraphNode& type : meta.nodes) types.emplace(type.name, &type);
  const auto known_type = [&](std::string_view name) -> const MetaGraphNode* {
    const auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
  };
  // The largest count among the types this view holds, not the whole catalogue, so circle sizes
  // are relative to what is shown.
  std::uint64_t largest = 0;
  for (const SlotEntry& entry : table.entries) {
    if (const auto* type = entry.as<SlotEntry::Type>()) {
      if (const MetaGraphNode* known = known_type(type->name)) {
        largest = std::max<std::uint64_t>(largest, known->count);
      }
    }
  }
  largest = std::max<std::uint64_t>(largest, 1);

  Scene scene;
  std::vector<std::uint32_t> node_of_slot(table.entries.size(), kNoNode);
  bool any_instance = false;
  for (std::uint32_t slot = 0; slot < table.entries.size(); ++slot) {
    const SlotEntry& entry = table.entries[slot];
    SceneNode node;
    if (const auto* type = entry.as<SlotEntry::Type>()) {
      node = scene_type_node(*type, known_type(type->name), largest);
    } else if (const auto* instance = entry.as<SlotEntry::Node>()) {
      node = scene_instance_node(graph, instance->node_type, instance->node, instance->title);
      any_instance = true;
    } else {
      // A slot that is neither type nor instance keeps `kNoNode`, and from here node indices lag
      // behind slots: type, dead slot, instance give node 0, none, node 1.
      continue;
    }
    node.slot = slot;
    node_of_slot[slot] = static_cast<std::uint32_t>(scene.nodes.size());
    scene.nodes.push_back(std::move(node));
  }

  // Relationship counts of the meta links, summed per unordered pair of slots.
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::string_view>, std::uint32_t> pair_counts;
  // The key keeps direction and name, and catalogue slots are compared directly with the view's
  // slots, so both must use the same numbering.
  for (const MetaGraphEdge& pair : meta.edges) {
    pair_counts.emplace(std::tuple{pair.source_slot, pair.target_slot, std::string_view(pair.name)},
                        pair.count);
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> sums;
  for (const ViewEdge& edge : table.edges) {
    if (!edge.meta) continue;
    const auto found = pair_counts.find(
        std::tuple{edge.source_slot, edge.target_slot, std::string_view(edge.name)});
    const std::uint64_t count = found == pair_counts.end() ? 0 : found->second;
    // Both directions and all names of a pair share one sum: links 2 to 5 with count 30 and 5 to 2
    // with count 12 give (2, 5) a sum of 42. A link without a catalogue match adds 0.
    sums[std::minmax(edge.source_slot, edge.target_slot)] += count;
  }
  std::uint64_t heaviest = 0;
  for (const auto& [pair, sum] : sums) heaviest = std::max(heaviest, sum);
  heaviest = std::max<std::uint64_t>(heaviest, 1);

  const auto drawn = [&](std::uint32_t slot) {
    // An end beyond the slot table counts as not drawn, so its link is skipped instead of indexing
    // out of range.
    return slot < node_of_slot.size() ? node_of_slot[slot] : kNoNode;
  };
  for (const ViewEdge& edge : table.edges) {
    const std::uint32_t source = drawn(edge.source_slot);
    const std::uint32_t target = drawn(edge.target_slot);
    if (source == kNoNode || target == kNoNode) continue;
    double width = kLinkMinPx;
    if (edge.meta) {
      const auto sum = sums.find(std::minmax(edge.source_slot, edge.target_slot));
      // Each parallel link of a pair gets the width of the pair's whole sum, not of its own count.
      if (sum != sums.end()) width = link_width(sum->second, heaviest);
    }
    scene.links.push_back(SceneLink{source, target, width});
  }

  scene.notes = scene_opening_lines(info, scene.nodes.size(), scene_drawn_link_count(scene.links),
                                    "slots drawn");
  scene.drawn_note = DrawnNote{kOpeningDrawnLine, "slots drawn"};
  if (table.tombstone_count > 0) {
    scene.notes.push_back(grouped_digits(table.tombstone_count) + " collapsed");
  }
  // The view's picture draws every live slot; the banner is the bound of the view's last change,
  // and says so, or an agent reports it as the bound of this picture.
  if (view.last_slice && view.last_slice->banner) {
    scene.banners.push_back(scene_last_change_banner(*view.last_slice));
  }
  // Also true for a scene with no nodes at all.
  scene.place_all_labels = !any_instance;
  return scene;
}

}  // namespace tarnel::visual
