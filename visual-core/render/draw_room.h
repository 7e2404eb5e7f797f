#pragma once
// What a canvas has room for: the height of the text band at its top, how many legend rows fit
// and how long each may be, how many labels the grid takes, and which labels a label density
// keeps. Pure functions; part of scene drawing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "visual-core/render/labels/label_placement.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// Height of one line of the text panel, and its width per character.
inline constexpr double kPanelLineHeight = 19.2;
inline constexpr double kPanelCharWidth = 7.25;

// 24 for no line, else lines x 19.2 + 64.
[[nodiscard]] double text_band_height(std::size_t lines);

// The lines of the text band: banners, notes, legend rows, and one for a scene that names every
// node.
[[nodiscard]] std::size_t text_band_lines(const Scene& scene);

// Cuts the legend to the rows the canvas holds (floor(height x 0.4 / 18) less the notes, the
// banners and 2), adding the banner "{} legend entries omitted: canvas space" when rows go, then
// shortens every row longer than floor(max(width - 80, 0) / 7.25) characters to one character
// less and "…". Returns the number of rows removed.
std::size_t fit_legend(Scene& scene, std::uint32_t width, std::uint32_t height);

// One label per three grid cells below the top four rows: at least 1.
[[nodiscard]] std::uint64_t label_capacity(std::uint32_t width, std::uint32_t height);

// The candidates a label density keeps: every pinned one, then the first floor(unpinned x density)
// unpinned ones, in placement order (pinned first, weight and degree descending, slot ascending).
[[nodiscard]] std::vector<LabelSpec> thin_labels(std::vector<LabelSpec> candidates, float density);

}  // namespace tarnel::visual
