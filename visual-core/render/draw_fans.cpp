/*
 * Folding rewrites the scene before layout and placement corrects the layout afterwards, both by
 * node index. The links are searched for hubs with enough leaves of one type, each such group
 * becomes one node appended after the kept ones, and links and pins are renumbered to match. Once
 * positions exist, each fan finds its hub again through the links alone and is moved clear of the
 * hub's other neighbours. The layout given to `place_fans` must therefore come from the folded
 * scene, with its node order unchanged since.
 */
#include "visual-core/render/draw_fans.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "visual-core/render/encoding.h"
#include "visual-core/render/grouped_digits.h"

namespace tarnel::visual {

namespace {

struct FanGroup {
  std::size_t hub = 0;
  std::string type;
  std::vector<std::size_t> leaves;
};

// The fans of a scene, hub by hub in node order, groups in order of first appearance.
std::vector<FanGroup> find_fan_groups(const Scene& scene) {
  const std::size_t n = scene.nodes.size();
  // Counts link ends, not distinct neighbours: a node joined to its hub by two parallel links has
  // degree 2 and is not a leaf.
  std::vector<std::size_t> degree(n, 0);
  for (const SceneLink& link : scene.links) {
    if (link.source == link.target || link.source >= n || link.target >= n) continue;
    ++degree[link.source];
    ++degree[link.target];
  }
  std::vector<bool> pinned(n, false);
  for (std::uint64_t p : scene.pinned) {
    if (p < n) pinned[p] = true;
  }
  std::vector<std::vector<std::size_t>> hub_leaves(n);
  for (const SceneLink& link : scene.links) {
    if (link.source == link.target || link.source >= n || link.target >= n) continue;
    const auto s = static_cast<std::size_t>(link.source);
    const auto t = static_cast<std::size_t>(link.target);
    // The other end must have degree above 1, so two nodes linked only to each other stay as they
    // are. It also means that a hub is never itself a leaf, and that a leaf, having one link,
    // lands in one list only.
    if (degree[s] == 1 && degree[t] > 1) {
      if (!pinned[s]) hub_leaves[t].push_back(s);
    } else if (degree[t] == 1 && degree[s] > 1) {
      if (!pinned[t]) hub_leaves[s].push_back(t);
    }
  }
  std::vector<FanGroup> fans;
  for (std::size_t hub = 0; hub < n; ++hub) {
    std::vector<FanGroup> groups;
    for (std::size_t leaf : hub_leaves[hub]) {
      // A missing type and an empty one fall into the same group.
      const std::string type = scene.nodes[leaf].node_type.value_or("");
      auto group = std::ranges::find(groups, type, &FanGroup::type);
      if (group == groups.end()) {
        groups.push_back({hub, type, {}});
        group = std::prev(groups.end());
      }
      group->leaves.push_back(leaf);
    }
    for (FanGroup& group : groups) {
      // The threshold applies per type, not per hub: 20 leaves of one type and 10 of another stay
      // unfolded, though the hub has 30.
      if (group.leaves.size() >= kFanMinLeaves) fans.push_back(std::move(group));
    }
  }
  return fans;
}

SceneNode fan_node(const FanGroup& group, std::size_t number) {
  const std::size_t leaves = group.leaves.size();
  SceneNode fan;
  fan.title = (group.type.empty() ? std::string("nodes") : group.type) + " × " +
              grouped_digits(leaves) + " (showing none)";
  fan.node_type = group.type;
  fan.fan = static_cast<std::uint32_t>(std::min<std::size_t>(leaves, UINT32_MAX));
  fan.weight = leaves;
  // Logarithmic from 10 up to 32 pixels, reached at 500 leaves because log1p(500) equals log(501).
  // The smallest fan, 26 leaves, gets about 10 + 22 × 0.53 = 21.7.
  fan.radius = 10 + 22 * std::min(std::log1p(static_cast<double>(leaves)) / std::log(501.0), 1.0);
  fan.color = kFanColor;
  // Slots count down from the largest value, so fans differ from one another: fan 0 gets
  // 4294967295, fan 1 gets 4294967294.
  fan.slot = static_cast<std::uint32_t>(UINT32_MAX - number);
  fan.emphasised = true;
  return fan;
}

double fan_distance(const LayoutPoint& a, const LayoutPoint& b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

}  // namespace

bool canvas_crowded(std::size_t nodes, std::uint32_t width, std::uint32_t height) {
  const auto area = static_cast<std::uint64_t>(width) * height;
  // The product is taken in 128 bits so that a huge node count cannot wrap. The comparison is
  // strict: 1000 x 600 pixels hold 100 nodes uncrowded, and the 101st crowds them.
  return static_cast<unsigned __int128>(nodes) * kFanAreaPerNode > area;
}

FanFold fold_fans(Scene& scene) {
  const std::vector<FanGroup> fans = find_fan_groups(scene);
  if (fans.empty()) return {};
  const std::size_t n = scene.nodes.size();
  // Where every old node goes: its new index, or its fan's.
  constexpr std::size_t kFolded = std::numeric_limits<std::size_t>::max();
  // In this table `kFolded` marks a node that stays; any other value is the index of the fan that
  // takes the node in.
  std::vector<std::size_t> fan_of(n, kFolded);
  std::size_t folded = 0;
  for (std::size_t f = 0; f < fans.size(); ++f) {
    // Hubs are marked while the old indices still hold, before the nodes are moved out below.
    scene.nodes[fans[f].hub].emphasised = true;
    for (std::size_t leaf : fans[f].leaves) fan_of[leaf] = f;
    folded += fans[f].leaves.size();
  }
  std::vector<std::size_t> moved(n, kFolded);
  std::vector<SceneNode> kept;
  kept.reserve(n - folded + fans.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (fan_of[i] != kFolded) continue;
    moved[i] = kept.size();
    kept.push_back(std::move(scene.nodes[i]));
  }
  const std::size_t first_fan = kept.size();
  for (std::size_t f = 0; f < fans.size(); ++f) kept.push_back(fan_node(fans[f], f));
  // Leaves can be mapped only now that the number of kept nodes is known. With hub 0, leaves 1 to
  // 26 and another node 27, the hub stays 0, node 27 becomes 1, and every leaf maps to the fan at
  // 2.
  for (std::size_t i = 0; i < n; ++i) {
    if (fan_of[i] != kFolded) moved[i] = first_fan + fan_of[i];
  }
  scene.nodes = std::move(kept);

  std::vector<SceneLink> links;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (const SceneLink& link : scene.links) {
    if (link.source >= n || link.target >= n) continue;
    const std::uint64_t source = moved[link.source];
    const std::uint64_t target = moved[link.target];
    // Leaf links that become the same pair collapse into one, which keeps the width of the first.
    // Pairs are directed, so a fan whose leaves point both to and from the hub keeps two links.
    // Self-loops go too.
    if (source == target || !seen.insert({source, target}).second) continue;
    links.push_back({source, target, link.width});
  }
  scene.links = std::move(links);
  // Pinned leaves were never folded, so a valid pin still names its own node. An index out of
  // range stays as it is, and is still out of range because folding shrinks the node list.
  for (std::uint64_t& p : scene.pinned) {
    if (p < n) p = moved[p];
  }
  return {folded, fans.size()};
}

void place_fans(const Scene& scene, LayoutResult& layout, const LayoutFrame& frame) {
  auto& positions = layout.positions;
  if (layout.label_sides.size() < positions.size()) {
    layout.label_sides.resize(positions.size(), LabelSide::Below);
  }
  for (std::size_t fan = 0; fan < scene.nodes.size(); ++fan) {
    if (!scene.nodes[fan].fan.has_value()) continue;
    // Any link will do: all links of a fan lead to the same hub, since its leaves had no other
    // neighbour.
    const auto touching = std::ranges::find_if(scene.links, [&](const SceneLink& link) {
      return link.source == fan || link.target == fan;
    });
    if (touching == scene.links.end()) continue;
    const auto hub =
        static_cast<std::size_t>(touching->source == fan ? touching->target : touching->source);
    if (fan >= positions.size() || hub >= positions.size()) continue;
    const LayoutPoint hub_at = positions[hub];
    LayoutPoint direction{positions[fan].first - hub_at.first,
                          positions[fan].second - hub_at.second};
    // A fan lying on its hub gives no direction to normalise. It then heads away from the mean of
    // all positions, or to the right if the hub sits there too, so the length divided by below is
    // never near zero.
    if (std::hypot(direction.first, direction.second) <= 1e-6) {
      LayoutPoint centroid{0, 0};
      for (const LayoutPoint& p : positions) {
        centroid.first += p.first;
        centroid.second += p.second;
      }
      centroid.first /= static_cast<double>(positions.size());
      centroid.second /= static_cast<double>(positions.size());
      direction = {hub_at.first - centroid.first, hub_at.second - centroid.second};
      if (std::hypot(direction.first, direction.second) <= 1e-6) direction = {1, 0};
    }
    const double length = std::hypot(direction.first, direction.second);
    direction = {direction.first / length, direction.second / length};

    // Distance from the hub's centre to the far edge of its outermost neighbour, at least the
    // hub's own radius. Fans are handled in index order, so an earlier fan of the same hub counts
    // at its new place and pushes the next one further out.
    double reach = scene.nodes[hub].radius;
    for (const SceneLink& link : scene.links) {
      std::uint64_t other = 0;
      if (link.source == hub) {
        other = link.target;
      } else if (link.target == hub) {
        other = link.source;
      } else {
        continue;
      }
      if (other == hub || other == fan || other >= positions.size()) continue;
      reach = std::max(reach, fan_distance(positions[other], hub_at) + scene.nodes[other].radius);
    }
    const double r = scene.nodes[fan].radius;
    // Leaves 26 pixels between that edge and the fan's circle, before clamping: a reach of 86 and
    // a radius of 20 put the centre 132 from the hub.
    const double step = reach + 26 + r;
    // On a small canvas with a tall text band a range can be empty: its upper bound is raised to
    // the lower one.
    const double x_low = r;
    const double y_low = frame.header + r + 24;
    const double x =
        std::clamp(hub_at.first + direction.first * step, x_low, std::max(frame.width - r, x_low));
    const double y = std::clamp(hub_at.second + direction.second * step, y_low,
                                std::max(frame.height - r, y_low));
    positions[fan] = {x, y};
    // Compared after clamping, so the label follows where the fan ended up; directly above or
    // below the hub it goes right.
    layout.label_sides[fan] = x < hub_at.first ? LabelSide::Left : LabelSide::Right;
  }
}

}  // namespace tarnel::visual
