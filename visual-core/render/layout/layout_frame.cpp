/*
 * Turns raw layout coordinates into frame coordinates and holds the ordering and neighbour helpers
 * shared by the ring code. Fitting scales by one common factor and leaves its inputs alone, while
 * overlap separation edits finished positions in place and repeats until a pass moves nothing or
 * the passes run out. That separation rests on the cell grid built here, whose sorted list the
 * header's visitor searches by bisection. Nothing is kept between calls.
 */
#include "visual-core/render/layout/layout_frame.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <tuple>

namespace tarnel::visual {

namespace {

// Room kept clear around the fitted layout, and below each circle for its label.
constexpr double kFrameRim = 26;
constexpr double kOverlapClearance = 1.5;
constexpr int kOverlapPasses = 48;
// Below this distance the direction between two centres is treated as undefined, so the separation
// picks an axis instead of dividing by almost zero.
constexpr double kCoincident = 1e-9;

}  // namespace

std::string layout_node_limit_text(std::size_t count) {
  return "a render lays out at most " + std::to_string(kMaxLayoutNodes) +
         " nodes (the D5 response bound); this request carries " + std::to_string(count) +
         ". Narrow the query or lower --limit.";
}

// Example: a 400 x 300 frame with header 40 and no side margin leaves 348 x 208. One circle of
// radius 10 at the origin spans 20 x 46 with its label room, so the scale is min(17.4, 4.52) =
// 4.52 and the height decides.
FrameFit fit_to_frame(std::span<const LayoutPoint> positions, std::span<const double> radii,
                      const LayoutFrame& frame, double side_margin) {
  const std::size_t m = std::min(positions.size(), radii.size());
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  if (m > 0) {
    // The infinite start values are set only when there is a circle to measure. With none the box
    // stays at zero, and no infinity reaches the scale.
    min_x = min_y = std::numeric_limits<double>::infinity();
    max_x = max_y = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m; ++i) {
      const auto [x, y] = positions[i];
      const double r = radii[i];
      min_x = std::min(min_x, x - r);
      min_y = std::min(min_y, y - r);
      max_x = std::max(max_x, x + r);
      max_y = std::max(max_y, y + r + kFrameRim);
    }
  }
  const double avail_x = std::max(frame.width - 2 * kFrameRim - 2 * side_margin, 1.0);
  const double avail_y = std::max(frame.height - frame.header - 2 * kFrameRim, 1.0);
  // The floor of 1 keeps the divisions below finite when the box has no width or height.
  const double extent_x = std::max(max_x - min_x, 1.0);
  const double extent_y = std::max(max_y - min_y, 1.0);
  FrameFit fit;
  fit.scale = std::min(avail_x / extent_x, avail_y / extent_y);
  fit.min_corner = {min_x, min_y};
  // Half of the unused room goes before the content on each axis, which centres it along the axis
  // that did not decide the scale.
  fit.offset = {(avail_x - extent_x * fit.scale) / 2 + side_margin + kFrameRim,
                (avail_y - extent_y * fit.scale) / 2 + frame.header + kFrameRim};
  fit.positions.reserve(positions.size());
  for (const auto& [x, y] : positions) {
    fit.positions.emplace_back((x - min_x) * fit.scale + fit.offset.first,
                               (y - min_y) * fit.scale + fit.offset.second);
  }
  return fit;
}

std::int64_t saturating_floor(double value) {
  if (std::isnan(value)) return 0;
  const double f = std::floor(value);
  // Casting a double outside the integer's range is undefined, so both ends are handled first. The
  // largest int64 has no exact double, hence the comparison with 2^63 itself.
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

void resolve_overlaps(std::span<LayoutPoint> positions, std::span<const double> radii,
                      const LayoutFrame& frame) {
  const std::size_t n = std::min(positions.size(), radii.size());
  if (n <= 1) return;
  double largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, radii[i]);
  // No pair can need more distance than this, so two circles that are too close always lie in the
  // same or adjoining cells when the grid is built.
  const double cell = std::max(2 * largest + kOverlapClearance, 1.0);
  for (int pass = 0; pass < kOverlapPasses; ++pass) {
    // The grid is rebuilt for each pass because pushes move nodes out of the cells they were
    // listed in. Within a pass it stays fixed, and pairs that drift together are found in the next
    // one.
    const CellGrid grid = cell_grid_build(positions.first(n), cell);
    bool pushed = false;
    for (std::size_t i = 0; i < n; ++i) {
      cell_grid_visit_around(grid, i, [&](std::size_t j) {
        // Handles each pair once, from its lower index, and skips the node itself.
        if (j <= i) return;
        // These are references, so later pairs in the same pass see the pushes already made. The
        // result therefore depends on visiting order, which the sorted grid fixes.
        auto& [xi, yi] = positions[i];
        auto& [xj, yj] = positions[j];
        const double ddx = xj - xi;
        const double ddy = yj - yi;
        const double d = std::sqrt(ddx * ddx + ddy * ddy);
        const double need = radii[i] + radii[j] + kOverlapClearance;
        if (!(d < need)) return;
        double ux = 0, uy = 0;
        // Coincident centres are split along x when the index sum is even, otherwise along y:
        // nodes 0 and 2 part sideways, nodes 0 and 1 vertically.
        if (d <= kCoincident) {
          ((i + j) % 2 == 0 ? ux : uy) = 1;
        } else {
          ux = ddx / d;
          uy = ddy / d;
        }
        // Each circle moves half the shortfall: radii 10 and 10 at distance 15 need 21.5, so each
        // moves 3.25.
        const double push = (need - d) / 2;
        xi -= ux * push;
        yi -= uy * push;
        xj += ux * push;
        yj += uy * push;
        pushed = true;
      });
    }
    for (std::size_t i = 0; i < n; ++i) {
      const double r = radii[i];
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires. A circle too wide for the frame gets x = r.
      positions[i].first = std::clamp(positions[i].first, r, std::max(frame.width - r, r));
      positions[i].second = std::clamp(positions[i].second, frame.header + r,
                                       std::max(frame.height - r, frame.header + r));
    }
    if (!pushed) break;
  }
}

// Negative y is above because y grows downward. Example: (10, 71) gives Below and (10, 70) gives
// Right, as does the origin.
LabelSide label_side_of(double x, double y) {
  if (std::abs(y) > 7 * std::abs(x)) return y < 0 ? LabelSide::Above : LabelSide::Below;
  return x < 0 ? LabelSide::Left : LabelSide::Right;
}

// Scaling by a power of two adds no error of its own, so tiny differences in a computed sine or
// cosine usually vanish: 0.70710678 becomes 2896 / 4096 = 0.70703125.
double round_4096(double value) { return std::round(value * 4096) / 4096; }

CellGrid cell_grid_build(std::span<const LayoutPoint> positions, double side) {
  CellGrid grid;
  grid.cell_of.reserve(positions.size());
  grid.listed.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::int64_t cx = saturating_floor(positions[i].first / side);
    const std::int64_t cy = saturating_floor(positions[i].second / side);
    grid.cell_of.emplace_back(cx, cy);
    grid.listed.emplace_back(cx, cy, i);
  }
  // The bisection in `cell_grid_visit_around` relies on this order, and it makes the visiting
  // order repeatable.
  std::ranges::sort(grid.listed);
  return grid;
}

bool parent_angle_order(std::size_t a, std::size_t b, std::span<const double> parent_angle,
                        std::span<const std::uint32_t> groups) {
  // Unlike `<`, the total order also ranks NaN, so the sort always gets a consistent comparison.
  if (const auto by_angle = std::strong_order(parent_angle[a], parent_angle[b]); by_angle != 0) {
    return by_angle < 0;
  }
  if (groups[a] != groups[b]) return groups[a] < groups[b];
  return a < b;
}

bool group_size_order(std::size_t a, std::size_t b, std::span<const std::uint32_t> groups,
                      std::span<const std::size_t> ring_group_size) {
  const std::size_t size_a = ring_group_size[groups[a]];
  const std::size_t size_b = ring_group_size[groups[b]];
  if (size_a != size_b) return size_a > size_b;
  if (groups[a] != groups[b]) return groups[a] < groups[b];
  return a < b;
}

bool anchor_angle_order(std::size_t a, std::size_t b,
                        std::span<const std::optional<double>> anchor_angle) {
  const double none = std::numeric_limits<double>::max();
  const auto by_angle =
      std::strong_order(anchor_angle[a].value_or(none), anchor_angle[b].value_or(none));
  if (by_angle != 0) return by_angle < 0;
  return a < b;
}

// Links count in both directions, and duplicates collapse: (0,1) and (1,0) together give each node
// one neighbour.
std::vector<std::vector<std::size_t>> adjacency_lists(std::size_t n,
                                                      std::span<const LayoutLink> links) {
  std::vector<std::vector<std::size_t>> lists(n);
  for (const auto& [i, j] : links) {
    if (i >= n || j >= n || i == j) continue;
    lists[i].push_back(j);
    lists[j].push_back(i);
  }
  for (auto& list : lists) {
    std::ranges::sort(list);
    const auto tail = std::ranges::unique(list);
    list.erase(tail.begin(), tail.end());
  }
  return lists;
}

}  // namespace tarnel::visual
