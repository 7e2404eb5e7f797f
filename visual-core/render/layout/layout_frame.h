#pragma once
// What the layout kernels share: the frame a kernel lays out into, the record it returns, the
// fitting of raw kernel coordinates into the frame, the label-side rule, the rounding rule, the
// node limit with its message, and the overlap separation that drawing runs on a finished
// non-geographic layout.
//
// Positions are canvas coordinates: x grows to the right, y downward. Kernel inputs are indexed by
// the scene's node index. Everything here is a pure function of its inputs: the same inputs give
// the same positions bit for bit (no iteration over unordered containers; ties broken by index).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::visual {

// The rectangle a kernel lays out into; rows `header` to `height` are usable.
struct LayoutFrame {
  double width = 0;
  double height = 0;
  // Height of the text band at the top that the layout keeps clear.
  double header = 0;
};

// When a drawing stops before its end: at the stop flag of the server that asked for it, when it
// has one, which a stopping server sets. The layout kernels test it once per iteration and the
// drawing between its stages; a stopped drawing fails with `kDrawStoppedText`.
struct DrawStop {
  std::optional<engine::CancelFlag> flag;

  [[nodiscard]] bool stopped() const { return flag && flag->is_cancelled(); }
};

inline constexpr std::string_view kDrawStoppedText = engine::cypher::kQueryCancelled;

// The side of its circle on which a node's label goes.
enum class LabelSide : std::uint8_t { Below = 0, Left = 1, Right = 2, Above = 3 };

// A group of nodes that drawing frames together.
struct Island {
  // Node indexes, ascending.
  std::vector<std::size_t> members;
  std::optional<std::string> caption;
  // The block of nodes without a place of their own.
  bool is_tray = false;

  friend bool operator==(const Island&, const Island&) = default;
};

using LayoutPoint = std::pair<double, double>;
using LayoutLink = std::pair<std::size_t, std::size_t>;

// A kernel's output: one position and one label side per node. (The geographic kernel adds its
// map window beside this record.)
struct LayoutResult {
  std::vector<LayoutPoint> positions;
  std::vector<LabelSide> label_sides;
  std::vector<Island> islands;
};

// Raw coordinates fitted into a frame: every position is (raw - min_corner) x scale + offset.
struct FrameFit {
  std::vector<LayoutPoint> positions;
  double scale = 1;
  LayoutPoint min_corner{0, 0};
  LayoutPoint offset{0, 0};
};

// The response bound on the nodes a render lays out.
inline constexpr std::size_t kMaxLayoutNodes = 5000;

// "a render lays out at most 5000 nodes (the D5 response bound); this request carries {count}.
// Narrow the query or lower --limit."
[[nodiscard]] std::string layout_node_limit_text(std::size_t count);

// Fits `positions` into `frame`: the box of the first min(both lengths) circles, each with 26
// units below it for its label, scaled by one factor into the frame less 26 units all round (and
// `side_margin` more on the left and right), centred. Every position is transformed.
[[nodiscard]] FrameFit fit_to_frame(std::span<const LayoutPoint> positions,
                                    std::span<const double> radii, const LayoutFrame& frame,
                                    double side_margin);

// Pushes overlapping circles apart (1.5 units of clearance) in at most 48 passes over a grid of
// cells one largest diameter wide, clamping every node into the frame after each pass; stops after
// a pass that pushes nothing.
void resolve_overlaps(std::span<LayoutPoint> positions, std::span<const double> radii,
                      const LayoutFrame& frame);

// For a position relative to the layout's centre before fitting: above or below when |y| > 7|x|,
// else left or right.
[[nodiscard]] LabelSide label_side_of(double x, double y);

// The nearest multiple of 1/4096, halves away from zero.
[[nodiscard]] double round_4096(double value);

// floor(value) as a signed 64-bit integer, saturating at both ends; NaN gives 0.
[[nodiscard]] std::int64_t saturating_floor(double value);

// The member orders the ring kernels sort by: strict comparisons of two node indexes, total (ties
// fall through to the index). Angles compare by the IEEE total order (-0 before +0).
//
// By the angle of the node's parent in the hop tree (`parent_angle`, 0 for a node without one),
// then by group, then by index.
[[nodiscard]] bool parent_angle_order(std::size_t a, std::size_t b,
                                      std::span<const double> parent_angle,
                                      std::span<const std::uint32_t> groups);
// By the number of members of the ring being ordered in the node's group (`ring_group_size`,
// indexed by group), larger first, then by group, then by index.
[[nodiscard]] bool group_size_order(std::size_t a, std::size_t b,
                                    std::span<const std::uint32_t> groups,
                                    std::span<const std::size_t> ring_group_size);
// By the angle of the member's anchor (none sorts as the largest finite f64, so last), then by
// index.
[[nodiscard]] bool anchor_angle_order(std::size_t a, std::size_t b,
                                      std::span<const std::optional<double>> anchor_angle);

// Square cells over positions, for the pair searches of the overlap separation and the force
// kernel: each node's cell (floor(x / side), floor(y / side), saturating, NaN as 0), and the list
// of (cell x, cell y, node) sorted by cell x, cell y, node.
struct CellGrid {
  using Entry = std::tuple<std::int64_t, std::int64_t, std::size_t>;
  std::vector<std::pair<std::int64_t, std::int64_t>> cell_of;
  std::vector<Entry> listed;
};
[[nodiscard]] CellGrid cell_grid_build(std::span<const LayoutPoint> positions, double side);

// Calls `visit(j)` for every node j listed in the nine cells around node i's cell, columns outer,
// rows inner, in list order within a cell (i itself included).
template <class Visit>
void cell_grid_visit_around(const CellGrid& grid, std::size_t i, Visit&& visit) {
  const auto [cx, cy] = grid.cell_of[i];
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      // Saturated cells at the ends of the range have no neighbour beyond them.
      std::int64_t nx = 0, ny = 0;
      if (__builtin_add_overflow(cx, dx, &nx) || __builtin_add_overflow(cy, dy, &ny)) continue;
      auto it = std::ranges::lower_bound(grid.listed, CellGrid::Entry{nx, ny, 0});
      for (; it != grid.listed.end() && std::get<0>(*it) == nx && std::get<1>(*it) == ny; ++it) {
        visit(std::get<2>(*it));
      }
    }
  }
}

// For every node, its distinct neighbours ascending; links with an end >= n or equal ends are
// ignored.
[[nodiscard]] std::vector<std::vector<std::size_t>> adjacency_lists(
    std::size_t n, std::span<const LayoutLink> links);

}  // namespace tarnel::visual
