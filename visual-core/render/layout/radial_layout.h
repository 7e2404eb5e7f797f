#pragma once
// The hop-ring kernel ("radial"): one seed node at the centre, every other node on a ring by its
// hop distance from the seed (nodes the seed cannot reach on one last ring). A crowded ring splits
// into up to six concentric sub-rings; members of one group sit together with a gap between
// groups; a node of an outer ring sits near its parent. Rings are stretched sideways to the
// frame's shape by at most 1.8, then fitted into the frame.
//
// Each member of a ring asks for an arc of 2r + 14 (its demand). A ring's sub-rings have radii
// base + s x spacing; the members are shared out over them in order, in proportion to their
// circumferences, and each sub-ring spreads its members clockwise from the top.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "visual-core/render/layout/layout_frame.h"

namespace tarnel::visual {

// The kernel; fails with `layout_node_limit_text` past 5000 nodes and with "the layout was handed
// seed {} for a scene of {} nodes" for a seed outside the scene. `groups` holds one group per node.
[[nodiscard]] std::expected<LayoutResult, std::string> layout_radial(
    std::span<const double> radii, std::span<const LayoutLink> links, std::size_t seed,
    std::span<const std::uint32_t> groups, const LayoutFrame& frame);

// One member of a ring in ring order: its arc and the gap before it.
struct RingMember {
  std::size_t node = 0;
  double demand = 0;
  double gap = 0;
};

// The smallest count from 1 to 5 of sub-rings (radii base + s x spacing) whose circumferences add
// up to at least `demand`; 6 when five are not enough.
[[nodiscard]] std::size_t sub_ring_count(double base, double spacing, double demand);

// Shares `members` out over `count` sub-rings of radii base + s x spacing and places them:
// positions[node] = (stretch x R cos t, R sin t) with both cosine and sine rounded to 1/4096, and
// angles[node] = t.
void place_sub_rings(std::span<const RingMember> members, double base, double spacing,
                     std::size_t count, double stretch, std::span<LayoutPoint> positions,
                     std::span<double> angles);

}  // namespace tarnel::visual
