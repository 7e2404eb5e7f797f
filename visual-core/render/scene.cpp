/*
 * Numbers a scene's nodes by type, and counts and words the links that get drawn; nothing is kept
 * between calls, and each result depends on the arguments alone.
 */
#include "visual-core/render/scene.h"

#include <algorithm>
#include <string_view>

#include "visual-core/render/grouped_digits.h"

namespace tarnel::visual {

std::vector<std::uint32_t> node_type_groups(const std::vector<SceneNode>& nodes) {
  std::vector<std::string_view> seen;
  std::vector<std::uint32_t> groups;
  groups.reserve(nodes.size());
  for (const SceneNode& node : nodes) {
    const std::string_view type = node.node_type ? std::string_view(*node.node_type) : "";
    const auto it = std::ranges::find(seen, type);
    // Taken before the push, so a new type gets the next free number: nodes of types A, B, A and
    // none give 0, 1, 0, 2.
    groups.push_back(static_cast<std::uint32_t>(it - seen.begin()));
    if (it == seen.end()) seen.push_back(type);
  }
  return groups;
}

std::uint64_t scene_drawn_link_count(const std::vector<SceneLink>& links) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      links, [](const SceneLink& link) { return link.source != link.target; }));
}

std::string scene_drawn_line(std::uint64_t nodes, std::uint64_t links, std::string_view unit) {
  return grouped_digits(nodes) + " " + std::string(unit) + " / " + grouped_digits(links) +
         " links drawn";
}

}  // namespace tarnel::visual
