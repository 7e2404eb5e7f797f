#pragma once
// Label chips: the candidates a laid-out scene offers (`label_specs`), the width of a chip
// estimated for placement and drawn in the picture, and the choice of which candidates are drawn
// and where (`choose`).
//
// Placement works on a fixed screen grid of 130 x 30 pixel cells: a chip claims every cell it
// covers where it will be drawn (at its drawn width, pushed back inside the canvas), and a later
// candidate whose cells are taken is dropped, or, when it is pinned or the call places all, moved
// to the first free cell of a fixed nudge table that leaves its own circle clear. Candidates are
// taken
// pinned first, then by weight, degree and slot, so the winner of a contested cell depends on the
// input alone. Widths are arithmetic over character counts, never measured. The browser client
// thins its live labels with the same grid, chip height, nudges and width estimate, and counts
// characters as it does: in UTF-16 code units, so a picture's chips collide and nudge as the
// canvas's do. Pure functions; safe on any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/render/labels/label_cells.h"
#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// One label candidate.
struct LabelSpec {
  // The node's title.
  std::string text;
  // The node's capability names (ts, geo, loc, vec, ...).
  std::vector<std::string> badges;
  // A bigger weight wins a contested cell.
  std::uint64_t weight = 0;
  // Horizontal centre and top edge of the chip, in canvas pixels.
  double x = 0;
  double y = 0;
  // The final tie-break, and the key under which the chip is drawn.
  std::uint32_t slot = 0;
  // Link endpoints at the node (the second tie-break).
  std::uint32_t degree = 0;
  // The chip shows the weight as a count figure (type nodes).
  bool show_count = false;
  // The chip is drawn quieter (supporting types).
  bool dimmed = false;
  // Placed before every other candidate, may take a nudged cell, never dropped for lack of room.
  bool pinned = false;
  // The circle the chip names (centre and radius; radius 0 for none): a nudge that would lay the
  // chip over it is passed over.
  double circle_x = 0;
  double circle_y = 0;
  double circle_radius = 0;

  friend bool operator==(const LabelSpec&, const LabelSpec&) = default;
};

// One chosen label: the chip's centre and top, and the slot it names.
struct PlacedLabel {
  double x = 0;
  double y = 0;
  std::uint32_t slot = 0;

  friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
};

inline constexpr double kLabelCellWidth = 130;
inline constexpr double kLabelCellHeight = 30;
inline constexpr double kLabelChipHeight = 20;
// The least distance between a chip and the canvas's edges.
inline constexpr double kLabelChipMargin = 6;

// The cells a displaced label tries, in order, as (column offset, row offset).
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 10> kLabelNudges = {{
    {0, -1},
    {0, 1},
    {0, -2},
    {0, 2},
    {-1, 0},
    {1, 0},
    {-1, -1},
    {1, -1},
    {-1, 1},
    {1, 1},
}};

// One candidate per node that has a position (index below `layout.positions.size()`), in node
// order, placed on the node's label side.
[[nodiscard]] std::vector<LabelSpec> label_specs(const Scene& scene, const LayoutResult& layout);

// Hangs below its circle every chip that `specs` (from `label_specs`) puts beside its circle and
// that would cross the left or right margin of a canvas `canvas_width` wide: pushed back inside
// the canvas, such a chip would lie over the circle it names.
void hang_edge_side_labels(std::vector<LabelSpec>& specs, const Scene& scene,
                           const LayoutResult& layout, double canvas_width);

// The number of characters of a label text, counted in UTF-16 code units as the browser does.
[[nodiscard]] std::uint64_t label_text_length(std::string_view text);

// 14 + 6.9 per text character + (with the count: 6 + 6.3 per count character) + 34 per badge.
[[nodiscard]] double estimate_width(const LabelSpec& spec);

// 14 + 7.7 per text character + (with the count: 6 + 7 per count character) + 34 per badge.
[[nodiscard]] double chip_width(const LabelSpec& spec);

// The rectangle a chip of `spec` placed at (`x`, `y`) is drawn in on a canvas of `canvas_width` x
// `canvas_height`: `chip_width` wide, 20 high, pushed back inside the canvas's margin (on a canvas
// too small for it, against the left and top margins).
struct ChipBox {
  double left = 0;
  double top = 0;
  double width = 0;
};
[[nodiscard]] ChipBox chip_box(const LabelSpec& spec, double x, double y, double canvas_width,
                               double canvas_height);

// The labels placed on a canvas of `canvas_width` x `canvas_height`, sorted by slot. Once `cap`
// labels are placed, no further unpinned candidate is; pinned ones always are.
[[nodiscard]] std::vector<PlacedLabel> choose(std::span<const LabelSpec> candidates, bool place_all,
                                              std::uint64_t cap, double canvas_width,
                                              double canvas_height);

// Inclusive ranges of cells: the columns and rows a chip covers.
struct LabelCellRange {
  std::int64_t first_column = 0;
  std::int64_t last_column = 0;
  std::int64_t first_row = 0;
  std::int64_t last_row = 0;
};

// The cells of a chip of width `width` centred on `x` with its top at `y`.
[[nodiscard]] LabelCellRange label_cell_range(double x, double y, double width);

// Marks every cell of the ranges as taken; an empty range marks nothing.
void label_cells_claim(LabelCellSet& taken, const LabelCellRange& range);

}  // namespace tarnel::visual
