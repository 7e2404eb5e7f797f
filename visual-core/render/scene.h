#pragma once
// The scene: the headless picture of a graph before it is laid out. Circles (type nodes, instance
// nodes and, once drawing has folded leaves, fan nodes), the links between them, the text lines
// that travel with the picture, an optional legend and a few flags. A node's position in `nodes`
// is its node index: links, layouts, label candidates and `pinned` refer to nodes by it.
//
// Invariants when a builder hands a scene over: every link end and every `pinned` entry is below
// the node count; `banners` holds at most one line. A scene is a value: built, optionally given a
// legend, then consumed by drawing; nothing in it refers back to the session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/render/encoding.h"

namespace tarnel::visual {

// Longitude, then latitude, in degrees.
using GeoCoordinate = std::pair<double, double>;

struct SceneNode {
  // Where the node is on the globe, read from its properties; absent for type and fan nodes.
  std::optional<GeoCoordinate> coordinate;
  // The label text.
  std::string title;
  // Capability names of a type node; empty for other nodes.
  std::vector<std::string> badges;
  // The node's type name (a type node's own name).
  std::optional<std::string> node_type;
  // Only on a fan node: the number of leaves folded into it.
  std::optional<std::uint32_t> fan;
  // A type node's member count, 1 for an instance, a fan's leaf count.
  std::uint64_t weight = 0;
  // Circle radius in pixels.
  double radius = 0;
  SceneColor color{};
  // The node's slot in the shared view; fan nodes count down from 4294967295.
  std::uint32_t slot = 0;
  bool supporting = false;
  bool is_type = false;
  // Set by drawing on fan hubs, fan nodes and structure centres.
  bool emphasised = false;
  // Set by drawing on the structure's centre nodes.
  bool centre = false;

  friend bool operator==(const SceneNode&, const SceneNode&) = default;
};

struct SceneLink {
  std::uint64_t source = 0;
  // Equal to `source` for a self-loop.
  std::uint64_t target = 0;
  // Stroke width in pixels, 0.5 to 5.
  double width = kLinkMinPx;

  friend bool operator==(const SceneLink&, const SceneLink&) = default;
};

struct LegendEntry {
  std::optional<SceneColor> swatch;
  std::string text;

  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

// Which note line counts what is drawn ("{} {unit} / {} links drawn"), so that drawing can count
// again once it has folded fans.
struct DrawnNote {
  std::size_t line = 0;
  std::string unit;

  friend bool operator==(const DrawnNote&, const DrawnNote&) = default;
};

struct Scene {
  // Empty when built; the output path fills it.
  std::vector<LegendEntry> legend;
  std::vector<SceneNode> nodes;
  std::vector<SceneLink> links;
  // Informational lines, in order of addition.
  std::vector<std::string> notes;
  // Warning lines: the truncation banner, and legend lines drawing adds.
  std::vector<std::string> banners;
  // Nodes whose labels are placed first and never dropped.
  std::vector<std::uint64_t> pinned;
  // The meta-graph's type count when its scene drew fewer types.
  std::optional<std::uint32_t> types_total;
  // The scene holds only type nodes: every label is offered, none thinned by density.
  bool place_all_labels = false;
  // The line of `notes` that counts the nodes and links drawn, when the scene has one.
  std::optional<DrawnNote> drawn_note;

  friend bool operator==(const Scene&, const Scene&) = default;
};

// For every node in order, the number of its `node_type` among the scene's distinct node types in
// order of first appearance (an absent type counts as the empty text).
[[nodiscard]] std::vector<std::uint32_t> node_type_groups(const std::vector<SceneNode>& nodes);

// The links that drawing draws: every one but the self-loops, which it reports instead.
[[nodiscard]] std::uint64_t scene_drawn_link_count(const std::vector<SceneLink>& links);

// "{nodes} {unit} / {links} links drawn", counts in grouped digits.
[[nodiscard]] std::string scene_drawn_line(std::uint64_t nodes, std::uint64_t links,
                                           std::string_view unit);

// A deep copy of one node.
[[nodiscard]] inline SceneNode scene_node_clone(const SceneNode& node) { return node; }

}  // namespace tarnel::visual
