/*
 * Places a seed node at the centre and the others on rings by their hop distance from it. A
 * breadth-first tree gives the levels, which are then placed from the inside outward, since each
 * ring needs the angles of its parents and the radius reached by the ring before. A crowded level
 * is split over several sub-rings. All placing happens around the origin, and only the last step
 * fits the picture into the frame.
 */
#include "visual-core/render/layout/radial_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace tarnel::visual {
namespace radial_layout_impl {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::uint32_t kNoHop = std::numeric_limits<std::uint32_t>::max();

// `parent` is empty for the seed and for nodes that no path reaches. `largest` includes the extra
// level for unreached nodes once `hop_tree` returns.
struct HopTree {
  std::vector<std::uint32_t> hop;
  std::vector<std::optional<std::size_t>> parent;
  std::uint32_t largest = 0;
};

// Breadth-first, level by level, each next frontier sorted by index; unreachable nodes get one
// level past the largest reached.
HopTree hop_tree(std::size_t n, std::span<const LayoutLink> links, std::size_t seed) {
  const std::vector<std::vector<std::size_t>> adjacency = adjacency_lists(n, links);
  HopTree tree{std::vector<std::uint32_t>(n, kNoHop), std::vector<std::optional<std::size_t>>(n),
               0};
  tree.hop[seed] = 0;
  std::vector<std::size_t> frontier = {seed};
  while (!frontier.empty()) {
    std::vector<std::size_t> next;
    for (std::size_t node : frontier) {
      for (std::size_t neighbour : adjacency[node]) {
        // The first finder becomes the parent. Because the frontier is sorted, that is the
        // lowest-indexed neighbour on the previous level.
        if (tree.hop[neighbour] != kNoHop) continue;
        tree.hop[neighbour] = tree.hop[node] + 1;
        tree.parent[neighbour] = node;
        tree.largest = std::max(tree.largest, tree.hop[neighbour]);
        next.push_back(neighbour);
      }
    }
    std::ranges::sort(next);
    frontier = std::move(next);
  }
  bool unreached = false;
  for (std::uint32_t& hop : tree.hop) {
    if (hop == kNoHop) {
      hop = tree.largest + 1;
      unreached = true;
    }
  }
  // Raised only after the loop, so all unreached nodes share one level. Example: chain 0-1-2 plus
  // a lone node 3, seed 0, gives hops 0, 1, 2, 3 and largest 3.
  if (unreached) ++tree.largest;
  return tree;
}

std::uint32_t group_of(std::span<const std::uint32_t> groups, std::size_t node) {
  return node < groups.size() ? groups[node] : 0;
}

}  // namespace radial_layout_impl

// Adds up circumferences until they hold the demand. Example: base 100, spacing 40 and demand 1000
// give 628 on the first ring and 1508 with the second, so 2. Six is the ceiling and is returned
// without checking that the demand fits.
std::size_t sub_ring_count(double base, double spacing, double demand) {
  double capacity = 0;
  for (std::size_t c = 1; c <= 5; ++c) {
    capacity += radial_layout_impl::kTwoPi * (base + static_cast<double>(c - 1) * spacing);
    if (capacity >= demand) return c;
  }
  return 6;
}

// Deals the members out in their given order, each ring taking a share in proportion to its
// circumference, then spreads each ring's members over its full circle. Example: base 100, spacing
// 100, two rings and four members of demand 30 give the first ring a share of 40. It takes two
// members (60), and the other two go outside.
void place_sub_rings(std::span<const RingMember> members, double base, double spacing,
                     std::size_t count, double stretch, std::span<LayoutPoint> positions,
                     std::span<double> angles) {
  using radial_layout_impl::kTwoPi;
  double total = 0;
  for (const RingMember& m : members) total += m.demand + m.gap;
  double capacity = 0;
  for (std::size_t s = 0; s < count; ++s)
    capacity += kTwoPi * (base + static_cast<double>(s) * spacing);
  std::size_t next = 0;
  for (std::size_t s = 0; s < count; ++s) {
    const double radius = base + static_cast<double>(s) * spacing;
    const std::size_t first = next;
    double sum = 0;
    if (s + 1 < count) {
      const double share = kTwoPi * radius * total / capacity;
      // The sum is tested before adding, so the last member taken may overrun the share.
      while (next < members.size() && sum < share) {
        sum += members[next].demand + members[next].gap;
        ++next;
      }
    } else {
      // The last ring takes whatever is left, so no member is dropped through rounding of the
      // shares.
      for (; next < members.size(); ++next) sum += members[next].demand + members[next].gap;
    }
    // A ring may end up with no members; this keeps the division below from being by zero.
    sum = std::max(sum, 1.0);
    // Arc length per unit of demand: above 1 the members spread out, below 1 they are squeezed to
    // fit the circle.
    const double unit = kTwoPi * radius / sum;
    double arc = 0;
    for (std::size_t i = first; i < next; ++i) {
      const RingMember& m = members[i];
      arc += m.gap * unit;
      // The angle points at the middle of the member's slot, measured from the top of the ring and
      // running clockwise, since y grows downward.
      const double theta = (m.demand * unit / 2 + arc) / radius - std::numbers::pi / 2;
      arc += m.demand * unit;
      // Only x is stretched, which turns the circles into ellipses. The stored angle stays the
      // unstretched one, and the next level sorts by it.
      positions[m.node] = {stretch * radius * round_4096(std::cos(theta)),
                           radius * round_4096(std::sin(theta))};
      angles[m.node] = theta;
    }
  }
}

std::expected<LayoutResult, std::string> layout_radial(std::span<const double> radii,
                                                       std::span<const LayoutLink> links,
                                                       std::size_t seed,
                                                       std::span<const std::uint32_t> groups,
                                                       const LayoutFrame& frame) {
  using namespace radial_layout_impl;
  const std::size_t n = radii.size();
  if (n > kMaxLayoutNodes) return std::unexpected(layout_node_limit_text(n));
  // Comes before the seed check, because every seed is out of range for an empty scene.
  if (n == 0) return LayoutResult{};
  if (seed >= n) {
    return std::unexpected("the layout was handed seed " + std::to_string(seed) +
                           " for a scene of " + std::to_string(n) + " nodes");
  }
  const HopTree tree = hop_tree(n, links, seed);
  // 252 is the 26-unit rim and the 100-unit side margin of the final fit, both taken twice; 52 is
  // the rim alone, top and bottom. A free area of 1000 x 500 has ratio 2 and is capped at 1.8.
  const double available_width = std::max(frame.width - 252, 1.0);
  const double available_height = std::max(frame.height - frame.header - 52, 1.0);
  const double stretch = std::clamp(available_width / available_height, 1.0, 1.8);

  std::vector<LayoutPoint> positions(n, LayoutPoint{0, 0});
  std::vector<double> angles(n, 0);
  std::vector<std::vector<std::size_t>> levels(static_cast<std::size_t>(tree.largest) + 1);
  for (std::size_t i = 0; i < n; ++i) levels[tree.hop[i]].push_back(i);
  std::vector<double> parent_angle(n, 0);
  std::vector<std::size_t> ring_group_size;
  std::vector<RingMember> ring;
  double outer = 0;
  // Levels must run in ascending order, because each reads `angles` and `outer` as the previous
  // one left them. Level 0 is the seed, which stays at the origin.
  for (std::size_t g = 1; g < levels.size(); ++g) {
    std::vector<std::size_t>& members = levels[g];
    if (members.empty()) continue;
    // Nodes linked to the seed all have the same parent, so its angle cannot order them; the first
    // ring sorts by group size instead.
    if (g == 1) {
      std::uint32_t top = 0;
      for (std::size_t m : members) top = std::max(top, group_of(groups, m));
      ring_group_size.assign(static_cast<std::size_t>(top) + 1, 0);
      for (std::size_t m : members) ++ring_group_size[group_of(groups, m)];
      std::ranges::sort(members, [&](std::size_t a, std::size_t b) {
        return group_size_order(a, b, groups, ring_group_size);
      });
    } else {
      // Sorting by the parent's angle keeps children near their parent and siblings together.
      // Nodes without a parent sort as angle 0.
      for (std::size_t m : members) {
        parent_angle[m] = tree.parent[m] ? angles[*tree.parent[m]] : 0;
      }
      std::ranges::sort(members, [&](std::size_t a, std::size_t b) {
        return parent_angle_order(a, b, parent_angle, groups);
      });
    }
    double demand = 0;
    double rmax = 0;
    for (std::size_t m : members) {
      demand += 2 * radii[m] + 14;
      rmax = std::max(rmax, radii[m]);
    }
    // The gap between groups is 1.6 average slots: two members of radius 10 have slots of 34, so
    // the gap is 54.4.
    const double gap = 1.6 * demand / static_cast<double>(members.size());
    ring.clear();
    double total = demand;
    for (std::size_t i = 0; i < members.size(); ++i) {
      // A gap precedes a member only where the group changes along the sorted order; the seam
      // between last and first gets none.
      const bool new_group =
          i > 0 && group_of(groups, members[i]) != group_of(groups, members[i - 1]);
      ring.push_back(RingMember{members[i], 2 * radii[members[i]] + 14, new_group ? gap : 0});
      total += ring.back().gap;
    }
    // Clears the previous level by 96 plus this level's largest radius. With radius 10 throughout,
    // the first ring lies at 106 and sub-rings are 42 apart; if it needs two, `outer` becomes 148
    // and the next level starts at 254.
    const double base = std::max(outer + 96 + rmax, g == 1 ? 96.0 : 0.0);
    const double spacing = 2 * rmax + 22;
    const std::size_t count = sub_ring_count(base, spacing, total);
    place_sub_rings(ring, base, spacing, count, stretch, positions, angles);
    outer = base + spacing * static_cast<double>(count - 1);
  }

  LayoutResult result;
  result.label_sides.resize(n);
  // Sides are chosen before fitting, while the origin is still the layout's centre. The seed sits
  // exactly there and has no direction, so it is set to Below.
  for (std::size_t i = 0; i < n; ++i) {
    result.label_sides[i] =
        i == seed ? LabelSide::Below : label_side_of(positions[i].first, positions[i].second);
  }
  result.positions = fit_to_frame(positions, radii, frame, stretch > 1 ? 100 : 0).positions;
  return result;
}

}  // namespace tarnel::visual
