#pragma once
// The packed-islands kernel ("islands"): a scene that falls apart into groups is laid out island
// by island. Every group of two or more nodes becomes an island, all single nodes go into one tray
// (a grid, always last), and the island boxes are packed in rows to the frame's shape. Inside an
// island the kernel draws hop rings around a hub (radial), two rings when the island is two-sided
// (the smaller side inside), or runs the force kernel. Islands that share links are placed next to
// each other. When the packed picture must shrink to fit, it is laid out again with a smaller unit
// (at most three attempts, never below 30), and a retry is kept only when it fits at a larger
// scale.
//
// The partition comes from the caller (the community detection's `Groups`): a number per node,
// where a number not below the island count means no island.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "visual-core/render/layout/layout_frame.h"

namespace tarnel::visual {

// The kernel; fails with `layout_node_limit_text` past 5000 nodes, or with an island kernel's
// failure text (`kDrawStoppedText` when `stop` stops a force island). One `Island` per entry in
// placing order, members ascending, the tray last.
[[nodiscard]] std::expected<LayoutResult, std::string> layout_islands(
    std::span<const double> radii, std::span<const LayoutLink> links,
    std::span<const std::uint32_t> membership, std::size_t island_count,
    std::span<const std::uint32_t> groups, const LayoutFrame& frame, std::uint64_t seed,
    const DrawStop& stop = {});

// How one island is laid out.
enum class IslandKernel : std::uint8_t { Radial, TwoRing, Force };

// The kernel for an island of n nodes with its own (local) links: radial when the structure
// detection names a hub, two rings when `bipartite_sides` finds two sides, else force.
[[nodiscard]] IslandKernel island_kernel_for(std::size_t n, std::span<const LayoutLink> links);

// The seed of the k-th entry's force layout (k from 1): seed ^ (k x 2654435769), wrapping.
[[nodiscard]] std::uint64_t island_force_seed(std::uint64_t seed, std::size_t k);

// Two sides of a connected-enough two-colourable graph, smaller first (the first side first when
// equal): nothing with 9 nodes or fewer, fewer distinct links than nodes, a node without a
// neighbour, an odd cycle, or a side of fewer than 3 nodes.
[[nodiscard]] std::optional<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>>
bipartite_sides(std::size_t n, std::span<const LayoutLink> links);

// The ring sizes of the two-ring layout for inner radii S and outer radii L.
struct TwoRingSizes {
  double inner_radius = 0;
  // Outer sub-ring s has radius base + s x spacing.
  double spacing = 0;
  double base = 0;
  std::size_t sub_rings = 1;
  double extent = 0;
};
[[nodiscard]] TwoRingSizes two_ring_sizes(std::span<const double> inner,
                                          std::span<const double> outer);

// Offsets of boxes (width, height) packed in rows with `gap` between them, the row count chosen
// to come closest to `target_aspect` with the least wasted row height.
[[nodiscard]] std::vector<LayoutPoint> pack_island_boxes(std::span<const LayoutPoint> boxes,
                                                         double gap, double target_aspect);

// The attempts: `attempt(unit)` lays out at a unit and returns its fit scale. Runs from `unit`
// and returns the number of the attempt whose result stands (1 to 3).
[[nodiscard]] std::size_t islands_attempts(double unit,
                                           const std::function<double(double unit)>& attempt);

}  // namespace tarnel::visual
