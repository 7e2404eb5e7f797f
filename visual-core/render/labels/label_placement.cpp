/*
 * Turns a laid-out scene into label candidates and picks, greedily, the ones to draw. label_specs
 * hangs a chip at each positioned node, hang_edge_side_labels can then move side chips that cross
 * a margin, and choose goes through the candidates by priority, recording claimed grid cells that
 * decide whether later chips fit. The steps share one drawn width, and choose derives its cells
 * from the drawn rectangle. Specs must reach hang_edge_side_labels in the order label_specs made
 * them, since it matches them to nodes by index.
 */
#include "visual-core/render/labels/label_placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include "engine/base/utf8_characters.h"
#include "visual-core/render/grouped_digits.h"

namespace tarnel::visual {

namespace {

// Below its chip a label hangs 4 pixels under the circle; beside it, centred on the circle.
constexpr double kLabelGap = 4;
constexpr double kSideChipLift = 10;
// The chip height of 20 plus a gap of 4, so the chip's bottom edge ends 4 pixels above the circle.
constexpr double kAboveChipLift = 24;
// Keeps a chip whose bottom edge lies exactly on a row line out of the next row: with its top at
// 10 it ends at 30 and claims row 0 only.
constexpr double kCellEpsilon = 1e-9;

// Four characters, a shown weight of 1500 and one badge, at 7.7 and 7 per character, give 14 +
// 30.8 + (6 + 35) + 34 = 119.8. The comma in 1,500 counts as a character.
double label_width_of(const LabelSpec& spec, double per_char, double per_digit) {
  const double count =
      spec.show_count
          ? 6 + per_digit * static_cast<double>(label_text_length(grouped_digits(spec.weight)))
          : 0;
  return 14 + per_char * static_cast<double>(label_text_length(spec.text)) + count +
         34 * static_cast<double>(spec.badges.size());
}

bool label_range_free(const LabelCellSet& taken, const LabelCellRange& range) {
  for (std::int64_t column = range.first_column; column <= range.last_column; ++column) {
    if (label_cells_occupied(taken, column, range.first_row, range.last_row)) return false;
    if (column == range.last_column) break;  // the range may end at the largest column
  }
  return true;
}

// True when the chip's box lies on the circle `spec` names.
bool label_box_covers(const ChipBox& box, const LabelSpec& spec) {
  // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
  if (!(spec.circle_radius > 0)) return false;
  // Clamping the centre to the box gives the box's nearest point; the box covers the circle when
  // that point is closer than the radius. Merely touching does not count.
  const double nearest_x = std::clamp(spec.circle_x, box.left, box.left + box.width);
  const double nearest_y = std::clamp(spec.circle_y, box.top, box.top + kLabelChipHeight);
  return std::hypot(nearest_x - spec.circle_x, nearest_y - spec.circle_y) < spec.circle_radius;
}

}  // namespace

std::uint64_t label_text_length(std::string_view text) {
  std::uint64_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const engine::TextCharacter c = engine::character_at(text, at);
    at += c.size;
    // Code points above U+FFFF take a surrogate pair in UTF-16, so an emoji such as U+1F600 counts
    // as two.
    const bool astral = c.code_point >= 0x10000 && c.code_point <= 0x10FFFF;
    units += astral ? 2 : 1;
  }
  return units;
}

double estimate_width(const LabelSpec& spec) { return label_width_of(spec, 6.9, 6.3); }

double chip_width(const LabelSpec& spec) { return label_width_of(spec, 7.7, 7); }

std::vector<LabelSpec> label_specs(const Scene& scene, const LayoutResult& layout) {
  const std::size_t n = scene.nodes.size();
  std::vector<std::uint32_t> degree(n, 0);
  for (const SceneLink& link : scene.links) {
    // An endpoint outside the node list is ignored, and a link from a node to itself counts twice.
    if (link.source < n) ++degree[link.source];
    if (link.target < n) ++degree[link.target];
  }
  std::vector<LabelSpec> specs;
  const std::size_t drawable = std::min(n, layout.positions.size());
  specs.reserve(drawable);
  for (std::size_t i = 0; i < drawable; ++i) {
    const SceneNode& node = scene.nodes[i];
    const auto [px, py] = layout.positions[i];
    const double r = node.radius;
    // A node without an entry in label_sides gets its label below.
    const LabelSide side = i < layout.label_sides.size() ? layout.label_sides[i] : LabelSide::Below;
    LabelSpec spec;
    spec.text = node.title;
    spec.badges = node.badges;
    spec.weight = node.weight;
    spec.slot = node.slot;
    spec.degree = degree[i];
    spec.show_count = node.is_type;
    spec.dimmed = node.supporting;
    spec.pinned = node.emphasised || node.fan.has_value();
    spec.circle_x = px;
    spec.circle_y = py;
    spec.circle_radius = r;
    // chip_width reads the text, badges, weight and show_count, so these must be filled in before
    // the side cases use it.
    switch (side) {
      case LabelSide::Below:
        spec.x = px;
        spec.y = py + r + kLabelGap;
        break;
      case LabelSide::Left:
        // The chip's x is its centre, so half its width is added: for a width of 100 and a radius
        // of 10 the centre lies 64 pixels away and the near edge 14, which leaves the gap of 4.
        spec.x = px - (chip_width(spec) / 2 + r + kLabelGap);
        spec.y = py - kSideChipLift;
        break;
      case LabelSide::Right:
        spec.x = px + (chip_width(spec) / 2 + r + kLabelGap);
        spec.y = py - kSideChipLift;
        break;
      default:
        spec.x = px;
        spec.y = py - r - kAboveChipLift;
        break;
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

void hang_edge_side_labels(std::vector<LabelSpec>& specs, const Scene& scene,
                           const LayoutResult& layout, double canvas_width) {
  for (std::size_t i = 0; i < specs.size() && i < layout.label_sides.size(); ++i) {
    const LabelSide side = layout.label_sides[i];
    if (side != LabelSide::Left && side != LabelSide::Right) continue;
    LabelSpec& spec = specs[i];
    const double half = chip_width(spec) / 2;
    // A chip that keeps both margins stays beside its circle; otherwise it gets the place
    // label_specs gives the Below side.
    if (spec.x - half >= kLabelChipMargin && spec.x + half <= canvas_width - kLabelChipMargin) {
      continue;
    }
    const auto [px, py] = layout.positions[i];
    spec.x = px;
    spec.y = py + scene.nodes[i].radius + kLabelGap;
  }
}

ChipBox chip_box(const LabelSpec& spec, double x, double y, double canvas_width,
                 double canvas_height) {
  const double w = chip_width(spec);
  // std::clamp requires its lower bound not to exceed its upper one, which the inner max ensures.
  // A chip 100 wide on a canvas 80 wide has an upper bound of -26, raised to 6.
  return {
      .left = std::clamp(x - w / 2, kLabelChipMargin,
                         std::max(canvas_width - w - kLabelChipMargin, kLabelChipMargin)),
      .top = std::clamp(
          y, kLabelChipMargin,
          std::max(canvas_height - kLabelChipHeight - kLabelChipMargin, kLabelChipMargin)),
      .width = w,
  };
}

// A chip 100 wide centred on 130 spans 80 to 180 and so columns 0 and 1; with its top at 25 it
// ends at 45 and takes rows 0 and 1.
LabelCellRange label_cell_range(double x, double y, double width) {
  return {
      .first_column = saturating_floor((x - width / 2) / kLabelCellWidth),
      .last_column = saturating_floor((x + width / 2) / kLabelCellWidth),
      .first_row = saturating_floor(y / kLabelCellHeight),
      .last_row = saturating_floor((y + kLabelChipHeight - kCellEpsilon) / kLabelCellHeight),
  };
}

void label_cells_claim(LabelCellSet& taken, const LabelCellRange& range) {
  // The loops below stop only on reaching the last column and row exactly, so an empty range has
  // to be turned away first. Testing before the increment lets a range end at the largest integer.
  if (range.first_column > range.last_column || range.first_row > range.last_row) return;
  for (std::int64_t column = range.first_column;; ++column) {
    for (std::int64_t row = range.first_row;; ++row) {
      taken.emplace(column, row);
      if (row == range.last_row) break;
    }
    if (column == range.last_column) break;
  }
}

std::vector<PlacedLabel> choose(std::span<const LabelSpec> candidates, bool place_all,
                                std::uint64_t cap, double canvas_width, double canvas_height) {
  // Both this list and the guarded circles point into the candidates, so comparing addresses tells
  // whether two entries are the same label.
  std::vector<const LabelSpec*> ordered;
  ordered.reserve(candidates.size());
  for (const LabelSpec& spec : candidates) ordered.push_back(&spec);
  std::ranges::stable_sort(ordered, [](const LabelSpec* a, const LabelSpec* b) {
    if (a->pinned != b->pinned) return a->pinned;
    if (a->weight != b->weight) return a->weight > b->weight;
    if (a->degree != b->degree) return a->degree > b->degree;
    // Candidates with equal slots keep their input order, because the sort is stable.
    return a->slot < b->slot;
  });

  // A chip near an edge is drawn pushed back inside the canvas, and always at its drawn width:
  // the cells it claims are those of that rectangle, or it could cover a chip placed before it.
  const auto drawn_range = [&](const LabelSpec& spec, double x, double y) {
    const ChipBox box = chip_box(spec, x, y, canvas_width, canvas_height);
    // The centre is taken from the box rather than from x, since the box may have been pushed back
    // from the edge.
    return label_cell_range(box.left + box.width / 2, box.top, box.width);
  };
  // A nudge one row up from under a circle, or one column aside from beside it, can land the chip
  // on the very circle it names, hiding the node behind its own name; and a chip may not lie on
  // the circle of a pinned candidate (a structure's centre, a fan, the selection): the nodes the
  // picture is about stay in sight. Those circles are found by the grid cells they touch.
  std::map<LabelCell, std::vector<const LabelSpec*>> guarded;
  for (const LabelSpec& spec : candidates) {
    if (!spec.pinned || !(spec.circle_radius > 0)) continue;
    const std::int64_t first_column =
        saturating_floor((spec.circle_x - spec.circle_radius) / kLabelCellWidth);
    const std::int64_t last_column =
        saturating_floor((spec.circle_x + spec.circle_radius) / kLabelCellWidth);
    const std::int64_t first_row =
        saturating_floor((spec.circle_y - spec.circle_radius) / kLabelCellHeight);
    const std::int64_t last_row =
        saturating_floor((spec.circle_y + spec.circle_radius) / kLabelCellHeight);
    // A circle covers a few cells; the bounds also keep a saturated far-off range short.
    for (std::int64_t column = first_column; column <= last_column; ++column) {
      for (std::int64_t row = first_row; row <= last_row; ++row) {
        guarded[{column, row}].push_back(&spec);
        // At most nine rows and five columns are entered for one circle.
        if (row == last_row || row - first_row >= 8) break;
      }
      if (column == last_column || column - first_column >= 4) break;
    }
  }
  // At its own place a chip hangs clear of its circle but where the canvas's edge pushes it back.
  const auto lies_on_a_circle = [&](const LabelSpec& spec, double x, double y, bool nudged) {
    const ChipBox box = chip_box(spec, x, y, canvas_width, canvas_height);
    if (nudged && label_box_covers(box, spec)) return true;
    if (guarded.empty()) return false;
    const LabelCellRange range = label_cell_range(box.left + box.width / 2, box.top, box.width);
    for (std::int64_t column = range.first_column; column <= range.last_column; ++column) {
      for (std::int64_t row = range.first_row; row <= range.last_row; ++row) {
        if (const auto found = guarded.find({column, row}); found != guarded.end()) {
          for (const LabelSpec* other : found->second) {
            // Sharing a cell only makes the circle a suspect; the distance test decides. A pinned
            // label's own circle is left out here because the nudge test above handles it.
            if (other != &spec && label_box_covers(box, *other)) return true;
          }
        }
        if (row == range.last_row) break;
      }
      if (column == range.last_column) break;
    }
    return false;
  };
  LabelCellSet taken;
  std::vector<PlacedLabel> placed;
  for (const LabelSpec* spec : ordered) {
    // Pinned candidates sort first, so once an unpinned one meets the cap, only unpinned ones
    // follow and the loop can end. With a cap of 0 the pinned labels are still placed.
    if (placed.size() >= cap && !spec->pinned) break;
    const LabelCellRange range = drawn_range(*spec, spec->x, spec->y);
    if (label_range_free(taken, range) && !lies_on_a_circle(*spec, spec->x, spec->y, false)) {
      label_cells_claim(taken, range);
      // The requested position is stored, not the pushed-back one; chip_box with the same canvas
      // size turns it into the rectangle whose cells were claimed.
      placed.push_back({spec->x, spec->y, spec->slot});
      continue;
    }
    if (!place_all && !spec->pinned) continue;
    bool nudged = false;
    for (const auto& [dc, dr] : kLabelNudges) {
      // Offsets count from the label's own place, not from the previous try: from (200, 100) the
      // first nudge tries (200, 70) and the second (200, 130).
      const double x = spec->x + kLabelCellWidth * static_cast<double>(dc);
      const double y = spec->y + kLabelCellHeight * static_cast<double>(dr);
      const LabelCellRange shifted = drawn_range(*spec, x, y);
      if (!label_range_free(taken, shifted) || lies_on_a_circle(*spec, x, y, true)) continue;
      label_cells_claim(taken, shifted);
      placed.push_back({x, y, spec->slot});
      nudged = true;
      break;
    }
    // A pinned label that found no free place goes to its own position and may overlap others. It
    // claims no cells, so it does not block later candidates. An unpinned one is dropped here even
    // when place_all is set.
    if (!nudged && spec->pinned) placed.push_back({spec->x, spec->y, spec->slot});
  }
  // Labels were added in priority order; the result is ordered by slot instead.
  std::ranges::stable_sort(placed, {}, &PlacedLabel::slot);
  return placed;
}

}  // namespace tarnel::visual
