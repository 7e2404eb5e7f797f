/*
 * Computes node positions by repeated rounds over two arrays with one point per node: a round
 * reads positions, clears and fills displacement, then applies it. layout_force takes its
 * constants from force_constants and its start points from spiral_cell plus force_jitter_units.
 * Within a round, repulsion and link pulls are summed before a node moves, so both are measured on
 * the positions the previous round left. The two repulsion forms share force_pair_push and differ
 * in how they find pairs. The final positions go through fit_to_frame, because the simulation runs
 * around the origin and not in canvas coordinates.
 */
#include "visual-core/render/layout/force_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

namespace tarnel::visual {

namespace {

constexpr double kForceSpacing = 0.78;
// Read in two places that must agree: force_constants picks the iteration count by it and
// layout_force the repulsion form. At 700 nodes a round tests 700 x 699 / 2 = 244650 pairs.
constexpr std::size_t kAllPairsLimit = 700;
constexpr std::size_t kAllPairsIterations = 600;
constexpr std::size_t kGridIterations = 260;
constexpr double kGravity = 0.12;
constexpr double kStartStepShare = 0.1;
constexpr double kCutoffSpacings = 3;
constexpr double kRepulsionScale = 4;
constexpr double kPairClearance = 110;
constexpr double kOverlapStiffness = 6;
constexpr double kAttractionScale = 1.8;
// At or below this distance dx / dist gives no usable direction, so the pair push falls back to a
// fixed axis and the link pull is skipped.
constexpr double kForceCoincident = 1e-9;
constexpr double kSmallestMove = 2.220446049250313e-16;

// The push of j on i (i takes it, j its negation), or none past the cutoff.
std::optional<LayoutPoint> force_pair_push(std::span<const LayoutPoint> positions,
                                           std::span<const double> radii, double k, std::size_t i,
                                           std::size_t j) {
  const double dx = positions[i].first - positions[j].first;
  const double dy = positions[i].second - positions[j].second;
  const double dist = std::sqrt(dx * dx + dy * dy);
  // Written as a negated comparison so that a NaN distance also yields no push.
  if (!(dist <= kCutoffSpacings * k)) return std::nullopt;
  const std::size_t low = std::min(i, j);
  if (dist <= kForceCoincident) {
    // The parity of i + j picks the axis and the lower index the sign, so asking for (j, i) gives
    // the exact opposite of (i, j). The grid form depends on this, as it asks for both orders.
    // Nodes 2 and 5 sum to 7, which is odd: 2 takes (0, k) and 5 takes (0, -k).
    LayoutPoint push{0, 0};
    ((i + j) % 2 == 0 ? push.first : push.second) = (i == low ? k : -k);
    return push;
  }
  // With radii 10 and 20 the clearance is 140, so a pair 100 apart gets 6 x 40 = 240 on top of the
  // ordinary repulsion.
  const double clearance = radii[i] + radii[j] + kPairClearance;
  double f = kRepulsionScale * k * k / dist;
  if (dist < clearance) f += kOverlapStiffness * (clearance - dist);
  return LayoutPoint{f * dx / dist, f * dy / dist};
}

}  // namespace

// Unsigned arithmetic wraps by definition in C++, so a seed gives the same bits on every platform.
std::uint64_t splitmix64(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Needs n > 0, since the area is divided by n; layout_force returns early for 0 and 1. For 100
// nodes in 1000 x 640, k = 0.78 x 80 = 62.4, gravity_y = 0.12 x 1.5625 = 0.1875 and start_step =
// 64. The stronger pull along the short side draws the cloud towards the frame's shape.
ForceConstants force_constants(std::size_t n, const LayoutFrame& frame) {
  ForceConstants c;
  c.k = kForceSpacing * std::sqrt(frame.width * frame.height / static_cast<double>(n));
  c.iterations = n <= kAllPairsLimit ? kAllPairsIterations : kGridIterations;
  const double aspect = frame.width / frame.height;
  if (aspect >= 1) {
    c.gravity_x = kGravity;
    c.gravity_y = kGravity * aspect;
  } else {
    c.gravity_x = kGravity / aspect;
    c.gravity_y = kGravity;
  }
  c.start_step = kStartStepShare * std::min(frame.width, frame.height);
  return c;
}

// Twice the index, and that plus one, give every component of every node its own generator input.
// The largest jitter, 1433 / 4096, is about 0.35 of a cell, so nodes from neighbouring cells still
// start at least 0.3 k apart.
std::pair<std::int64_t, std::int64_t> force_jitter_units(std::uint64_t seed, std::size_t i) {
  const auto unit = [](std::uint64_t v) { return static_cast<std::int64_t>(v % 2867) - 1433; };
  const std::uint64_t twice = 2 * static_cast<std::uint64_t>(i);
  return {unit(splitmix64(seed ^ twice)), unit(splitmix64(seed ^ (twice + 1)))};
}

// Walks whole legs instead of single cells. For i = 4 it goes right 1, down 1, then left 2, ending
// at (-1, 1).
std::pair<std::int64_t, std::int64_t> spiral_cell(std::size_t i) {
  static constexpr std::int64_t kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  std::int64_t x = 0, y = 0;
  std::size_t left = i;
  std::size_t leg = 1;
  for (std::size_t turn = 0; left > 0; ++turn) {
    const std::size_t steps = std::min(leg, left);
    x += kSteps[turn % 4][0] * static_cast<std::int64_t>(steps);
    y += kSteps[turn % 4][1] * static_cast<std::int64_t>(steps);
    left -= steps;
    // Two legs share a length before it grows, which is what keeps the spiral square and free of
    // repeated cells.
    if (turn % 2 == 1) ++leg;
  }
  return {x, y};
}

// Adds to displacement without clearing it; the caller zeroes it first. Each pair is computed once
// and applied to both ends.
void force_repulsion_all_pairs(std::span<const LayoutPoint> positions,
                               std::span<const double> radii, double k,
                               std::span<LayoutPoint> displacement) {
  const std::size_t n = positions.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::optional<LayoutPoint> push = force_pair_push(positions, radii, k, i, j);
      if (!push) continue;
      displacement[i].first += push->first;
      displacement[i].second += push->second;
      displacement[j].first -= push->first;
      displacement[j].second -= push->second;
    }
  }
}

void force_repulsion_grid(std::span<const LayoutPoint> positions, std::span<const double> radii,
                          double k, std::span<LayoutPoint> displacement) {
  // Cells as wide as the cutoff keep a node in range at most one cell away. The grid describes the
  // positions it was built from, so it has to be rebuilt after nodes move.
  const CellGrid grid = cell_grid_build(positions, kCutoffSpacings * k);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    cell_grid_visit_around(grid, i, [&](std::size_t j) {
      if (j == i) return;
      const std::optional<LayoutPoint> push = force_pair_push(positions, radii, k, i, j);
      if (!push) return;
      // Writes to i alone, because j receives its share when the outer loop reaches it;
      // subtracting from j here would count the pair twice.
      displacement[i].first += push->first;
      displacement[i].second += push->second;
    });
  }
}

std::expected<LayoutResult, std::string> layout_force(std::span<const double> radii,
                                                      std::span<const LayoutLink> links,
                                                      const LayoutFrame& frame, std::uint64_t seed,
                                                      const DrawStop& stop) {
  const std::size_t n = radii.size();
  if (n > kMaxLayoutNodes) return std::unexpected(layout_node_limit_text(n));
  LayoutResult result;
  result.label_sides.assign(n, LabelSide::Below);
  if (n == 0) return result;
  if (n == 1) {
    result.positions = {{frame.width / 2, (frame.height + frame.header) / 2}};
    return result;
  }
  const ForceConstants c = force_constants(n, frame);
  std::vector<LayoutPoint> positions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [sx, sy] = spiral_cell(i);
    const auto [jx, jy] = force_jitter_units(seed, i);
    // Scaling by 2^-12 is exact in a double, so the integer jitter enters without rounding of its
    // own.
    positions[i] = {(static_cast<double>(sx) + std::ldexp(static_cast<double>(jx), -12)) * c.k,
                    (static_cast<double>(sy) + std::ldexp(static_cast<double>(jy), -12)) * c.k};
  }
  std::vector<LayoutPoint> displacement(n);
  const double pull_cap = kAttractionScale * c.k;
  for (std::size_t t = 0; t < c.iterations; ++t) {
    if (stop.stopped()) return std::unexpected(std::string(kDrawStoppedText));
    std::ranges::fill(displacement, LayoutPoint{0, 0});
    if (n <= kAllPairsLimit) {
      force_repulsion_all_pairs(positions, radii, c.k, displacement);
    } else {
      force_repulsion_grid(positions, radii, c.k, displacement);
    }
    for (const auto& [i, j] : links) {
      if (i >= n || j >= n || i == j) continue;
      const double dx = positions[i].first - positions[j].first;
      const double dy = positions[i].second - positions[j].second;
      const double dist = std::sqrt(dx * dx + dy * dy);
      if (!(dist > kForceCoincident)) continue;
      // The pull levels off: 0.9 k at distance k, and close to 1.8 k for very long links.
      const double f = pull_cap * dist / (c.k + dist);
      displacement[i].first -= f * dx / dist;
      displacement[i].second -= f * dy / dist;
      displacement[j].first += f * dx / dist;
      displacement[j].second += f * dy / dist;
    }
    // Falls linearly but stays above zero: with start_step 64 and 600 iterations it is 64 in the
    // first round, 32 at t = 300 and about 0.11 in the last.
    const double cap =
        (1 - static_cast<double>(t) / static_cast<double>(c.iterations)) * c.start_step;
    for (std::size_t i = 0; i < n; ++i) {
      // Gravity grows with distance from the origin. It can share the loop with the move because
      // it reads just the node's own position.
      displacement[i].first -= positions[i].first * c.gravity_x;
      displacement[i].second -= positions[i].second * c.gravity_y;
      const double length = std::sqrt(displacement[i].first * displacement[i].first +
                                      displacement[i].second * displacement[i].second);
      // Also guards the division by length below; a node with a NaN length stays where it is.
      if (!(length > kSmallestMove)) continue;
      const double move = std::min(length, cap);
      positions[i].first += displacement[i].first * move / length;
      positions[i].second += displacement[i].second * move / length;
    }
  }
  result.positions = fit_to_frame(positions, radii, frame, 0).positions;
  return result;
}

}  // namespace tarnel::visual
