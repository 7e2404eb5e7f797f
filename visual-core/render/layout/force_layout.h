#pragma once
// The seeded force-directed kernel ("force"): a Fruchterman-Reingold style simulation with a fixed
// iteration count and linear cooling of the step cap, started from a square spiral with seeded
// jitter, then fitted into the frame. One scene, frame and seed always give the same positions.
//
// With n nodes in a W x H frame the spacing is k = 0.78 sqrt(W H / n). Each iteration: pairs
// closer than 3k repel with 4k^2 / dist (plus a stiff push of 6 per unit inside a clearance of
// r_i + r_j + 110); each link attracts with 1.8k dist / (k + dist); gravity pulls toward the origin
// with factors 0.12 along the frame's long side and 0.12 x aspect along its short side; every node
// then moves by its displacement, capped by the cooling step. Up to 700 nodes the repulsion visits
// all pairs for 600 iterations; above, a grid of 3k cells rebuilt every iteration, for 260.
//
// The only randomness is SplitMix64 of the seed. Every label side is `below`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "visual-core/render/layout/layout_frame.h"

namespace tarnel::visual {

// The kernel; fails with `layout_node_limit_text` past 5000 nodes, or with `kDrawStoppedText` when
// `stop` stops it (tested before every iteration). Links with an end >= n or equal ends are
// skipped; a link listed twice pulls twice.
[[nodiscard]] std::expected<LayoutResult, std::string> layout_force(
    std::span<const double> radii, std::span<const LayoutLink> links, const LayoutFrame& frame,
    std::uint64_t seed, const DrawStop& stop = {});

// SplitMix64's output for the state `x` (wrapping arithmetic).
[[nodiscard]] std::uint64_t splitmix64(std::uint64_t x);

// The simulation's constants for n nodes in a frame.
struct ForceConstants {
  double k = 0;
  std::size_t iterations = 0;
  double gravity_x = 0;
  double gravity_y = 0;
  double start_step = 0;
};
[[nodiscard]] ForceConstants force_constants(std::size_t n, const LayoutFrame& frame);

// Node i's start jitter in units of 2^-12, each component in -1433..1433.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> force_jitter_units(std::uint64_t seed,
                                                                       std::size_t i);

// The i-th cell of the square spiral from (0, 0): right 1, down 1, left 2, up 2, right 3, ...
[[nodiscard]] std::pair<std::int64_t, std::int64_t> spiral_cell(std::size_t i);

// The repulsion displacements of one iteration, in either form; exposed for the tests that compare
// them. `displacement` must hold one entry per position.
void force_repulsion_all_pairs(std::span<const LayoutPoint> positions,
                               std::span<const double> radii, double k,
                               std::span<LayoutPoint> displacement);
void force_repulsion_grid(std::span<const LayoutPoint> positions, std::span<const double> radii,
                          double k, std::span<LayoutPoint> displacement);

}  // namespace tarnel::visual
