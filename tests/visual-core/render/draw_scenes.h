#pragma once
// Scenes for the drawing tests, built directly as the scene builders would hand them over.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/render/encoding.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual::draw_scenes {

inline SceneNode instance(std::string title, std::optional<std::string> type, std::uint32_t slot) {
  SceneNode node;
  node.title = std::move(title);
  node.node_type = std::move(type);
  node.weight = 1;
  node.radius = 6;
  node.color = type_hue(node.node_type.value_or(""));
  node.slot = slot;
  return node;
}

inline SceneLink link(std::uint64_t source, std::uint64_t target) {
  return {source, target, kLinkMinPx};
}

// A hub (node 0, type Station) with `groups` of leaves, each (type, count), linked to it in
// order.
inline Scene hub_with_leaves(const std::vector<std::pair<std::string, std::size_t>>& groups) {
  Scene scene;
  scene.nodes.push_back(instance("Hub", "Station", 0));
  for (const auto& [type, count] : groups) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto index = scene.nodes.size();
      scene.nodes.push_back(
          instance(type + " " + std::to_string(i), type, static_cast<std::uint32_t>(index)));
      scene.links.push_back(link(0, index));
    }
  }
  return scene;
}

// `count` nodes of `types` types in turn, each linked to the next within its run of `run` nodes.
inline Scene chains(std::size_t count, std::size_t run) {
  Scene scene;
  for (std::size_t i = 0; i < count; ++i) {
    scene.nodes.push_back(instance("n" + std::to_string(i), "T" + std::to_string(i / run),
                                   static_cast<std::uint32_t>(i)));
    if (i % run != 0) scene.links.push_back(link(i - 1, i));
  }
  return scene;
}

// A type node as the live view or the meta-graph scene builds it.
inline SceneNode type_node(std::string name, std::uint64_t members, std::uint32_t slot) {
  SceneNode node;
  node.title = name;
  node.node_type = std::move(name);
  node.weight = members;
  node.radius = 12;
  node.color = {0.35, 0.65, 0.98, 0.92};
  node.slot = slot;
  node.is_type = true;
  return node;
}

}  // namespace tarnel::visual::draw_scenes
