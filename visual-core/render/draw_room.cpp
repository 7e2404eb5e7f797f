/*
 * Turns canvas size into limits on text. `fit_legend` changes the scene's legend and banners, so
 * the band's lines have to be counted after it for the height to match what is drawn. The label
 * functions are independent of the band: one gives a number from the grid, the other filters a
 * candidate list.
 */
#include "visual-core/render/draw_room.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/utf8_characters.h"

namespace tarnel::visual {

double text_band_height(std::size_t lines) {
  if (lines == 0) return 24;
  return static_cast<double>(lines) * kPanelLineHeight + 12 + 16 + 12 + 24;
}

std::size_t text_band_lines(const Scene& scene) {
  return scene.banners.size() + scene.notes.size() + scene.legend.size() +
         (scene.place_all_labels ? 1 : 0);
}

std::size_t fit_legend(Scene& scene, std::uint32_t width, std::uint32_t height) {
  // At height 600 this is floor(13.33) = 13 lines. With two notes and one banner 5 are taken,
  // leaving 8 rows, so a legend of 12 loses 4. The arithmetic is signed so that too much text
  // gives zero rows instead of wrapping.
  const auto room = static_cast<std::int64_t>(std::floor(height * 0.4 / 18));
  const auto taken = static_cast<std::int64_t>(scene.notes.size() + 2 + scene.banners.size());
  const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(room - taken, 0));
  std::size_t omitted = 0;
  if (scene.legend.size() > rows) {
    omitted = scene.legend.size() - rows;
    scene.legend.resize(rows);
    // This banner counts as taken on another call, which could then cut one more row; fit a scene
    // once.
    scene.banners.push_back(std::to_string(omitted) + " legend entries omitted: canvas space");
  }
  const auto limit = static_cast<std::size_t>(
      std::floor(std::max(static_cast<double>(width) - 80, 0.0) / kPanelCharWidth));
  for (LegendEntry& entry : scene.legend) {
    if (engine::character_count(entry.text) <= limit) continue;
    // Cuts by characters, not bytes, so no UTF-8 sequence is split. With a limit of 0 a non-empty
    // row becomes just the ellipsis.
    entry.text.resize(engine::prefix_bytes(entry.text, limit == 0 ? 0 : limit - 1));
    entry.text += "…";
  }
  return omitted;
}

std::uint64_t label_capacity(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t columns = std::max<std::uint64_t>(width / 130, 1);
  const std::uint64_t rows = std::max<std::uint64_t>(height / 30, 1);
  // For 1200 x 800: 9 columns and 26 rows give 22 × 9 / 3 = 66.
  return std::max<std::uint64_t>((rows > 4 ? rows - 4 : 0) * columns / 3, 1);
}

std::vector<LabelSpec> thin_labels(std::vector<LabelSpec> candidates, float density) {
  std::ranges::sort(candidates, [](const LabelSpec& a, const LabelSpec& b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.weight != b.weight) return a.weight > b.weight;
    if (a.degree != b.degree) return a.degree > b.degree;
    // The sort is not stable, so the slot settles ties and keeps the choice repeatable.
    return a.slot < b.slot;
  });
  const auto unpinned = static_cast<std::size_t>(
      std::ranges::count_if(candidates, [](const LabelSpec& spec) { return !spec.pinned; }));
  const double share = static_cast<double>(density);
  // Half of 7 unpinned labels keeps 3. A density of zero, below zero or NaN keeps only the pinned
  // ones, and one above 1 cannot exceed the list.
  const std::size_t keep =
      share > 0
          ? std::min(unpinned,
                     static_cast<std::size_t>(std::floor(static_cast<double>(unpinned) * share)))
          : 0;
  std::vector<LabelSpec> kept;
  std::size_t unpinned_kept = 0;
  for (LabelSpec& spec : candidates) {
    if (!spec.pinned) {
      if (unpinned_kept == keep) continue;
      ++unpinned_kept;
    }
    kept.push_back(std::move(spec));
  }
  return kept;
}

}  // namespace tarnel::visual
