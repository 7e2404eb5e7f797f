/*
 * Builds a scene from a slice in one pass over its nodes and one over its edges, joined by a map
 * from slot to node index, since slice slots need not be contiguous or in order. One entry point
 * gathers the session's information and the read scope, then hands over to the other, which does
 * all the building.
 */
#include "visual-core/render/slice_scene.h"

#include <unordered_map>
#include <utility>

#include "engine/base/result.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/render/encoding.h"
#include "visual-core/render/scene_from_view.h"
#include "visual-core/render/truncation_banner.h"

namespace tarnel::visual {

Scene slice_scene_from(const engine::DirGraph& graph, const SessionInfo& info,
                       const GraphSliceMeta& slice, std::optional<std::string_view> focus_type,
                       const std::optional<BoundInfo>& rows) {
  Scene scene;
  std::unordered_map<std::uint32_t, std::uint64_t> node_of_slot;
  for (const SliceNode& member : slice.nodes) {
    SceneNode node = scene_instance_node(graph, member.node_type, member.node_id, member.title);
    node.slot = member.slot;
    // If a slot occurs twice, both nodes are drawn but links go to the later one.
    node_of_slot.insert_or_assign(member.slot, scene.nodes.size());
    scene.nodes.push_back(std::move(node));
  }
  for (const ViewEdge& edge : slice.edges) {
    // Type-to-type links are left out, as the scene has instance nodes only.
    if (edge.meta) continue;
    const auto source = node_of_slot.find(edge.source_slot);
    const auto target = node_of_slot.find(edge.target_slot);
    if (source == node_of_slot.end() || target == node_of_slot.end()) continue;
    scene.links.push_back({source->second, target->second, kLinkMinPx});
  }
  if (focus_type) {
    for (std::uint64_t i = 0; i < scene.nodes.size(); ++i) {
      if (scene.nodes[i].node_type == *focus_type) scene.pinned.push_back(i);
    }
  }
  // This unit words the banner only; the drawn line below says "nodes" for every kind of slice.
  const std::string_view unit = slice.kind == MutationKind::Collapse ? "collapsed" : "nodes";
  if (auto banner = slice_truncation_banner(slice.bound, unit, rows, slice.link_bound)) {
    scene.banners.push_back(std::move(*banner));
  }
  scene.notes =
      scene_opening_lines(info, scene.nodes.size(), scene_drawn_link_count(scene.links), "nodes");
  scene.drawn_note = DrawnNote{kOpeningDrawnLine, "nodes"};
  return scene;
}

std::expected<Scene, CoreError> slice_scene(const Session& session, const GraphSliceMeta& slice,
                                            std::optional<std::string_view> focus_type,
                                            const std::optional<BoundInfo>& rows) {
  TARNEL_TRY(const SessionInfo info, session_build_info(session));
  const engine::DirGraph& graph = *session.store();
  // Must outlive the call below, which reads node coordinates from the graph's storage.
  const auto read_scope = view_read_scope(graph);
  return slice_scene_from(graph, info, slice, focus_type, rows);
}

}  // namespace tarnel::visual
