/*
 * Checks how node labels are measured, laid on a grid of cells and chosen so that their chips
 * don't share cells. label_specs turns a scene and its layout into candidates, choose ranks them
 * and claims cells, and chip_box says where a chip is drawn on the canvas. A last test runs the
 * browser's script on the same inputs and compares its constants, widths and cells with those
 * computed here, so a change on one side alone fails.
 */
#include "visual-core/render/labels/label_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/visual-core/render/client_script.h"
#include "visual-core/render/svg_emit.h"

namespace tarnel::visual {
namespace label_placement_tests {
namespace {

// A canvas large enough that no chip of these cases is pushed back inside it.
constexpr double kCanvas = 8000;

// Fields not set here keep their defaults, so with equal weights the slot decides between two such
// candidates. `x` is the centre of the chip and `y` its top edge.
LabelSpec spec_at(std::uint32_t slot, double x, double y, std::uint64_t weight = 1,
                  std::string text = "a") {
  LabelSpec spec;
  spec.text = std::move(text);
  spec.slot = slot;
  spec.x = x;
  spec.y = y;
  spec.weight = weight;
  return spec;
}

// Works on a copy, so the spec passed in stays unpinned.
LabelSpec pinned(LabelSpec spec) {
  spec.pinned = true;
  return spec;
}

TEST(LabelWidth, EstimatesAndDrawsFromCharacterCounts) {
  struct Case {
    std::string name;
    std::string text;
    std::uint64_t weight;
    bool show_count;
    std::vector<std::string> badges;
    double estimated;
    double drawn;
  };
  // A width is 14 plus 6.9 per UTF-16 unit when estimated, or 7.7 when drawn. A shown count adds 6
  // plus 6.3 or 7.0 per character, commas included: 12345 is charged as the six characters of
  // "12,345". The badges add the same amount to both widths.
  const Case cases[] = {
      {"a plain instance node", "abc", 1, false, {}, 14 + 3 * 6.9, 14 + 3 * 7.7},
      {"a type node with a count and two badges",
       "Person",
       12345,
       true,
       {"ts", "geo"},
       14 + 6 * 6.9 + 6 + 6 * 6.3 + 68,
       14 + 6 * 7.7 + 6 + 6 * 7.0 + 68},
      {"the count is charged only when shown",
       "Person",
       12345,
       false,
       {},
       14 + 6 * 6.9,
       14 + 6 * 7.7},
      {"an empty text with a count of 0", "", 0, true, {}, 14 + 6 + 6.3, 14 + 6 + 7},
      {"a two-byte character is one unit", "é", 1, false, {}, 14 + 6.9, 14 + 7.7},
      {"a character outside the BMP is two units",
       "\xF0\x9F\x98\x80",
       1,
       false,
       {},
       14 + 2 * 6.9,
       14 + 2 * 7.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabelSpec spec = spec_at(0, 0, 0, c.weight, c.text);
    spec.show_count = c.show_count;
    spec.badges = c.badges;
    EXPECT_DOUBLE_EQ(estimate_width(spec), c.estimated);
    EXPECT_DOUBLE_EQ(chip_width(spec), c.drawn);
  }
  // Written-out totals check the sums independently of the expressions above: 14 + 20.7 is 34.7,
  // and 14 + 41.4 + 6 + 37.8 + 68 is 167.2.
  EXPECT_NEAR(estimate_width(spec_at(0, 0, 0, 1, "abc")), 34.7, 1e-12);
  EXPECT_NEAR(chip_width(spec_at(0, 0, 0, 1, "abc")), 37.1, 1e-12);
  LabelSpec person = spec_at(0, 0, 0, 12345, "Person");
  person.show_count = true;
  person.badges = {"ts", "geo"};
  EXPECT_NEAR(estimate_width(person), 167.2, 1e-9);
  EXPECT_NEAR(chip_width(person), 176.2, 1e-9);
}

TEST(LabelCells, RowsAndColumnsOfAChip) {
  struct Case {
    std::string name;
    double x, y, width;
    LabelCellRange expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Cells are 130 wide and 30 high, and a chip is 20 high. A top at 15 ends at 35 and reaches row
  // 1, while a top at 40 ends at 60 and stays in row 1. Negative values round down: a chip from
  // -31 to -11 covers rows -2 and -1.
  const Case cases[] = {
      {"a top at 10 covers row 0 only", 65, 10, 20, {0, 0, 0, 0}},
      {"a top at 15 covers rows 0 and 1", 65, 15, 20, {0, 0, 0, 1}},
      {"a bottom exactly on a boundary stays out of the row below", 65, 40, 20, {0, 0, 1, 1}},
      {"a wide chip spans three columns", 130, 0, 200, {0, 1, 0, 0}},
      {"negative coordinates", -10, -31, 30, {-1, 0, -2, -1}},
      {"NaN falls into column and row 0", nan, nan, 20, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LabelCellRange got = label_cell_range(c.x, c.y, c.width);
    EXPECT_EQ(got.first_column, c.expected.first_column);
    EXPECT_EQ(got.last_column, c.expected.last_column);
    EXPECT_EQ(got.first_row, c.expected.first_row);
    EXPECT_EQ(got.last_row, c.expected.last_row);
  }
}

TEST(LabelCells, ClaimMarksEveryCellOfTheRanges) {
  LabelCellSet taken;
  // A range whose last column or last row is below its first claims nothing.
  label_cells_claim(taken, {2, 1, 0, 0});
  label_cells_claim(taken, {0, 0, 3, 2});
  EXPECT_TRUE(taken.empty());
  label_cells_claim(taken, {-1, 0, 4, 5});
  EXPECT_EQ(taken, (LabelCellSet{{-1, 4}, {-1, 5}, {0, 4}, {0, 5}}));
}

TEST(LabelChoose, TheLowerSlotWinsASharedCell) {
  // Both chips lie in column 0 and row 2, since their tops at 60 and 62 fall between 60 and 90.
  const std::vector<LabelSpec> two = {spec_at(7, 65, 60), spec_at(3, 70, 62)};
  EXPECT_EQ(choose(two, false, 100, kCanvas, kCanvas), (std::vector<PlacedLabel>{{70, 62, 3}}));
  // Placing all, the loser moves one row up, where nothing is.
  EXPECT_EQ(choose(two, true, 100, kCanvas, kCanvas),
            (std::vector<PlacedLabel>{{70, 62, 3}, {65, 30, 7}}));
}

TEST(LabelChoose, OrdersByPinnedWeightDegreeThenSlot) {
  struct Case {
    std::string name;
    std::vector<LabelSpec> candidates;
    std::uint32_t winner;
  };
  LabelSpec heavy = spec_at(5, 65, 60, 10);
  LabelSpec light_pinned = pinned(spec_at(6, 65, 60, 1));
  // Has the same weight as `heavy` but a higher slot, so only its degree can make it win.
  LabelSpec linked = spec_at(8, 65, 60, 10);
  linked.degree = 3;
  const Case cases[] = {
      {"weight", {spec_at(1, 65, 60, 2), heavy}, 5},
      {"pinned before weight", {heavy, light_pinned}, 6},
      {"degree before slot", {heavy, linked}, 8},
      {"slot last", {spec_at(9, 65, 60), spec_at(4, 65, 60)}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = choose(c.candidates, false, 100, kCanvas, kCanvas);
    bool pinned_loser = false;
    for (const LabelSpec& s : c.candidates) pinned_loser |= s.pinned && s.slot != c.winner;
    ASSERT_EQ(placed.size(), pinned_loser ? 2u : 1u);
    const auto at_own = std::ranges::find(placed, c.winner, &PlacedLabel::slot);
    ASSERT_NE(at_own, placed.end());
    // The winner keeps its own position; a nudge to another row would have changed y.
    EXPECT_EQ(at_own->y, 60);
  }
}

TEST(LabelChoose, APinnedCandidateWithEveryNudgeTakenIsStillPlaced) {
  // The candidate covers cell (0, 2); heavier pinned blockers sit on it and on all ten nudges.
  std::vector<LabelSpec> candidates;
  std::uint32_t slot = 100;
  candidates.push_back(pinned(spec_at(slot++, 65, 60, 50)));
  for (const auto& [dc, dr] : kLabelNudges) {
    // The steps are one cell wide and one cell high, so each blocker aims at the cell of one
    // nudge.
    candidates.push_back(pinned(spec_at(slot++, 65 + 130.0 * static_cast<double>(dc),
                                        60 + 30.0 * static_cast<double>(dr), 50)));
  }
  // The lowest weight puts it last in the ranking, after the blockers have claimed their cells,
  // and the lowest slot puts it first in the result.
  candidates.push_back(pinned(spec_at(1, 65, 60, 1)));
  // A cap of 0 doesn't hold back pinned candidates.
  const auto placed = choose(candidates, false, 0, kCanvas, kCanvas);
  ASSERT_EQ(placed.size(), candidates.size());
  EXPECT_EQ(placed.front(), (PlacedLabel{65, 60, 1}));
  // Unpinned, the same candidate is dropped even when placing all.
  candidates.back().pinned = false;
  // The cap of 100 is far from reached, so it is the lack of a free cell that drops the candidate.
  EXPECT_EQ(choose(candidates, true, 100, kCanvas, kCanvas).size(), candidates.size() - 1);
}

TEST(LabelChoose, TheCapStopsUnpinnedCandidatesOnly) {
  const std::vector<LabelSpec> candidates = {spec_at(0, 65, 0, 99), pinned(spec_at(1, 265, 0)),
                                             pinned(spec_at(2, 465, 0))};
  // Pinned candidates go first and count towards the cap. Two are placed against a cap of 1, which
  // leaves no room for the unpinned one despite its weight of 99.
  EXPECT_EQ(choose(candidates, false, 1, kCanvas, kCanvas),
            (std::vector<PlacedLabel>{{265, 0, 1}, {465, 0, 2}}));
  EXPECT_EQ(choose(candidates, false, 3, kCanvas, kCanvas).size(), 3u);
  EXPECT_TRUE(choose(std::vector<LabelSpec>{spec_at(0, 0, 0)}, true, 0, kCanvas, kCanvas).empty());
}

TEST(LabelChoose, TheResultIsOrderedBySlot) {
  // The input order is 9, 2, 5, so the result can't simply follow it.
  const std::vector<LabelSpec> candidates = {spec_at(9, 65, 0, 1), spec_at(2, 265, 0, 5),
                                             spec_at(5, 465, 0, 3)};
  const auto placed = choose(candidates, false, 100, kCanvas, kCanvas);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].slot, 2u);
  EXPECT_EQ(placed[1].slot, 5u);
  EXPECT_EQ(placed[2].slot, 9u);
}

TEST(LabelChoose, ClaimsTheCellsWhereTheChipIsDrawn) {
  // A chip of 20 characters (168 pixels drawn) centred at x = 30 is pushed right to start at 6 and
  // ends at 174, in column 1; one near the bottom is pushed up a row. The later, lighter
  // candidates sit in the cells the pushed chips cover.
  const std::string twenty(20, 'x');
  struct Case {
    std::string name;
    LabelSpec first;
    LabelSpec second;
  };
  // On the right, the chip would run from 686 to 854; pushed back to end at 794 it starts at 626,
  // in column 4, where the second chip sits. At the bottom, a top of 605 moves up to 574, from row
  // 20 to row 19.
  const Case cases[] = {
      {"pushed from the left edge", spec_at(1, 30, 100, 5, twenty), spec_at(2, 160, 100)},
      {"pushed from the right edge", spec_at(1, 770, 100, 5, twenty), spec_at(2, 630, 100)},
      {"pushed up from the bottom", spec_at(1, 200, 605, 5), spec_at(2, 200, 570)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LabelSpec> two = {c.first, c.second};
    // The result holds the position asked for, not the pushed one; chip_box applies the push again
    // when given the canvas size.
    EXPECT_EQ(choose(two, false, 100, 800, 600),
              (std::vector<PlacedLabel>{{c.first.x, c.first.y, 1}}));
    const ChipBox first = chip_box(c.first, c.first.x, c.first.y, 800, 600);
    const ChipBox second = chip_box(c.second, c.second.x, c.second.y, 800, 600);
    // Without the push the two chips would have had cells of their own; drawn, they meet.
    const bool apart =
        first.left + first.width <= second.left || second.left + second.width <= first.left ||
        first.top + kLabelChipHeight <= second.top || second.top + kLabelChipHeight <= first.top;
    EXPECT_FALSE(apart);
  }
}

TEST(LabelChoose, AChipIsDrawnInsideTheCanvasMargin) {
  const LabelSpec wide = spec_at(1, 0, 0, 1, std::string(20, 'x'));
  const ChipBox left = chip_box(wide, 0, 0, 800, 600);
  EXPECT_DOUBLE_EQ(left.left, 6);
  EXPECT_DOUBLE_EQ(left.top, 6);
  EXPECT_DOUBLE_EQ(left.width, chip_width(wide));
  // The margin is 6 on each side: the right edge stops at 800 - 6 = 794 and the top at 600 - 6 -
  // 20 = 574.
  const ChipBox right = chip_box(wide, 900, 700, 800, 600);
  EXPECT_DOUBLE_EQ(right.left + right.width, 794);
  EXPECT_DOUBLE_EQ(right.top, 574);
  // Too small a canvas: against the left and top margins.
  const ChipBox cramped = chip_box(wide, 100, 100, 150, 20);
  EXPECT_DOUBLE_EQ(cramped.left, 6);
  EXPECT_DOUBLE_EQ(cramped.top, 6);
}

TEST(LabelSpecs, PlacesEachChipOnItsNodesSide) {
  Scene scene;
  for (std::uint32_t i = 0; i < 6; ++i) {
    SceneNode node;
    node.title = "abc";
    node.radius = 10;
    node.slot = 20 + i;
    node.weight = i;
    scene.nodes.push_back(node);
  }
  scene.nodes[1].is_type = true;
  scene.nodes[1].supporting = true;
  scene.nodes[1].badges = {"ts"};
  scene.nodes[2].emphasised = true;
  scene.nodes[3].fan = 4;
  // A link from a node to itself counts twice, so node 1 has degree 3. The end at 99 names no node
  // and is ignored, while node 2 still counts its own end.
  scene.links = {{0, 1, 0.5}, {1, 1, 0.5}, {2, 99, 0.5}};
  LayoutResult layout;
  // Five positions for six nodes and four sides for five positions: the two lists may be shorter
  // than the node list.
  layout.positions = {{100, 200}, {100, 200}, {100, 200}, {100, 200}, {100, 200}};
  layout.label_sides = {LabelSide::Below, LabelSide::Left, LabelSide::Right, LabelSide::Above};
  const auto specs = label_specs(scene, layout);
  // The sixth node has no position; the fifth no side, so below.
  ASSERT_EQ(specs.size(), 5u);
  const double w1 = chip_width(specs[1]);
  const double w2 = chip_width(specs[2]);
  EXPECT_EQ(w2, 14 + 3 * 7.7);
  struct Row {
    double x, y;
    std::uint32_t degree;
    bool show_count, dimmed, pinned;
  };
  // The gap between node and chip is 4. Below, the top is 200 + 10 + 4 = 214; above, it is 200 -
  // 10 - 4 - 20 = 166. Beside the node, the chip is centred on it at 200 - 10 = 190, and its
  // centre lies half its width plus 14 away. Both the emphasised node and the one with a fan come
  // out pinned.
  const Row rows[] = {
      {100, 214, 1, false, false, false},
      {100 - (w1 / 2 + 14), 190, 3, true, true, false},
      {100 + (w2 / 2 + 14), 190, 1, false, false, true},
      {100, 166, 0, false, false, true},
      {100, 214, 0, false, false, false},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(specs[i].x, rows[i].x);
    EXPECT_EQ(specs[i].y, rows[i].y);
    EXPECT_EQ(specs[i].degree, rows[i].degree);
    EXPECT_EQ(specs[i].show_count, rows[i].show_count);
    EXPECT_EQ(specs[i].dimmed, rows[i].dimmed);
    EXPECT_EQ(specs[i].pinned, rows[i].pinned);
    EXPECT_EQ(specs[i].slot, 20 + i);
    EXPECT_EQ(specs[i].weight, i);
    EXPECT_EQ(specs[i].text, "abc");
  }
  EXPECT_EQ(specs[1].badges, std::vector<std::string>{"ts"});
}

using client_script::hex_of;

TEST(LabelClient, TheBrowserSharesTheGridAndTheWidthEstimate) {
  struct WidthCase {
    std::string text;
    std::uint64_t weight;
    bool show_count;
    std::vector<std::string> badges;
  };
  const std::vector<WidthCase> widths = {
      {"abc", 1, false, {}},
      {"Person", 12345, true, {"ts", "geo"}},
      {"", 0, true, {}},
      {"Zoë Ångström", 999, true, {"vec"}},
      {"東京タワー", 1000000, true, {"loc", "zz"}},
      {"\xF0\x9F\x98\x80 and \xF0\x9D\x84\x9E", 1, false, {}},
      {"e\xCC\x81", 42, true, {}},
  };
  const std::vector<std::pair<double, double>> columns = {
      {0, 34.7}, {65, 130}, {-200.5, 7}, {1000.25, 167.2}};
  const std::vector<double> rows_at = {0, 10, 15, 40, -31, 1e6};
  std::vector<std::string> args;
  for (const WidthCase& c : widths) {
    std::string badges;
    for (const std::string& b : c.badges) badges += (badges.empty() ? "" : ",") + b;
    // The text travels as hex, so no character in it can be taken for the colon between fields.
    args.push_back("e:" + hex_of(c.text) + ":" + std::to_string(c.weight) + ":" +
                   (c.show_count ? "1" : "0") + ":" + badges);
  }
  // A double printed with %.17g takes at most 24 characters, so the longest argument needs 52
  // bytes with its terminator. Seventeen digits bring back the same double on the other side.
  char number[64];
  for (const auto& [x, w] : columns) {
    std::snprintf(number, sizeof number, "c:%.17g:%.17g", x, w);
    args.emplace_back(number);
  }
  for (const double y : rows_at) {
    std::snprintf(number, sizeof number, "r:%.17g", y);
    args.emplace_back(number);
  }
  const auto client =
      client_script::client_script_rows("tests/visual-core/render/labels/client_labels.mjs", args);
  std::map<std::string, std::vector<std::string>> constants;
  std::vector<std::vector<std::string>> estimates, column_rows, row_rows;
  // Results are collected in the order they arrive and later matched to the inputs by index, so
  // the script has to answer each kind in argument order. Other keys are taken as constants.
  for (const auto& [key, values] : client) {
    if (key == "estimate") {
      estimates.push_back(values);
    } else if (key == "columns") {
      column_rows.push_back(values);
    } else if (key == "rows") {
      row_rows.push_back(values);
    } else {
      constants[key] = values;
    }
  }
  // A constant the script didn't report reads as an empty list here, so the comparison fails
  // instead of throwing.
  EXPECT_EQ(constants["CELL_WIDTH"], std::vector<std::string>{"130"});
  EXPECT_EQ(kLabelCellWidth, 130);
  EXPECT_EQ(constants["CELL_HEIGHT"], std::vector<std::string>{"30"});
  EXPECT_EQ(kLabelCellHeight, 30);
  EXPECT_EQ(constants["CHIP_HEIGHT"], std::vector<std::string>{"20"});
  EXPECT_EQ(kLabelChipHeight, 20);
  // Flattened to column step, row step, column step and so on, so the order of the nudges is
  // compared as well as their values.
  std::vector<std::string> nudges;
  for (const auto& [dc, dr] : kLabelNudges) {
    nudges.push_back(std::to_string(dc));
    nudges.push_back(std::to_string(dr));
  }
  EXPECT_EQ(constants["NUDGES"], nudges);
  EXPECT_EQ(constants["BACKGROUND"],
            std::vector<std::string>{std::string(svg_theme(RenderTheme::Dark).background)});
  for (const char* badge : {"ts", "geo", "loc", "vec"}) {
    SCOPED_TRACE(badge);
    EXPECT_EQ(constants[std::string("BADGE_TITLE.") + badge],
              std::vector<std::string>{hex_of(svg_badge(badge).title)});
  }

  // The counts must agree before the loop indexes one list with the positions of the other.
  ASSERT_EQ(estimates.size(), widths.size());
  for (std::size_t i = 0; i < widths.size(); ++i) {
    SCOPED_TRACE(widths[i].text);
    LabelSpec spec = spec_at(0, 0, 0, widths[i].weight, widths[i].text);
    spec.show_count = widths[i].show_count;
    spec.badges = widths[i].badges;
    // Compared exactly, not within a tolerance: both sides must arrive at the same double, so even
    // a different order of additions could show.
    EXPECT_EQ(estimate_width(spec), std::strtod(estimates[i].at(0).c_str(), nullptr));
  }
  ASSERT_EQ(column_rows.size(), columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Columns depend on x and width alone, so y is a filler here, as x and width are in the row
    // check below.
    const LabelCellRange range = label_cell_range(columns[i].first, 0, columns[i].second);
    EXPECT_EQ(column_rows[i], (std::vector<std::string>{std::to_string(range.first_column),
                                                        std::to_string(range.last_column)}));
  }
  ASSERT_EQ(row_rows.size(), rows_at.size());
  for (std::size_t i = 0; i < rows_at.size(); ++i) {
    const LabelCellRange range = label_cell_range(0, rows_at[i], 10);
    EXPECT_EQ(row_rows[i], (std::vector<std::string>{std::to_string(range.first_row),
                                                     std::to_string(range.last_row)}));
  }
}

}  // namespace
}  // namespace label_placement_tests
}  // namespace tarnel::visual
