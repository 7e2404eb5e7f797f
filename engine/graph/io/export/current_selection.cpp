/*
 * Builds selection levels and flattens one into a node list; inserting under a known key adds no
 * second group, while flattening leaves repeats across groups for export_node_list to remove.
 */
#include "engine/graph/io/export/current_selection.h"

namespace tarnel::engine {

CurrentSelection current_selection_new() {
  CurrentSelection selection;
  selection.levels.emplace_back();
  return selection;
}

void selection_level_insert(SelectionLevel& level, std::optional<std::uint32_t> parent,
                            std::vector<std::uint32_t> nodes) {
  // A key of none equals only none, so the top group never collides with node 0.
  for (auto& [key, list] : level.groups) {
    if (key == parent) {
      list = std::move(nodes);
      return;
    }
  }
  level.groups.emplace_back(parent, std::move(nodes));
}

std::vector<std::uint32_t> selection_level_node_indices(const SelectionLevel& level) {
  std::size_t total = 0;
  for (const auto& group : level.groups) total += group.second.size();
  std::vector<std::uint32_t> out;
  out.reserve(total);
  for (const auto& group : level.groups)
    out.insert(out.end(), group.second.begin(), group.second.end());
  return out;
}

}  // namespace tarnel::engine
