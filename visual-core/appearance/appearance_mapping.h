#pragma once
// The appearance mapping turns the view's colour and size channels into per-node values that every
// client draws the same way: a colour per node from a fixed palette by category, a radius per node
// from a numeric ramp, and the legend data (the first eight categories with counts, the numeric
// range). Its domain is always the loaded instances of the view, whatever the subset hides, so
// colours stay stable while filters change.
//
// Colour: each node's cell under the channel (subset_field_cell) is a category when it holds a
// value; a category's identity and order are its value's wire JSON text, compared by bytes (so
// values group by type name, and integers compare as decimal text). The category at position i
// takes palette colour i mod 8; every node without a value keeps the unset colour. Distinct values
// are bounded by a byte budget over their keys.
//
// Size: numeric values (unique ids, int64s, finite floats) ramp from `node_size_min` to
// `node_size_max` of the presentation settings along t^0.25, t the value's place between the
// smallest and largest value, computed exactly on 128-bit integer parts where they fit so that
// 64-bit integers near either end still get exact fractions.
//
// Reads only; the finished mapping is measured against its wire byte limit.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/base/call_deadline.h"
#include "visual-core/model/appearance.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

struct SharedView;

// Given to every node whose colour channel has no value.
inline constexpr Rgba kAppearanceUnsetColor = {0.42f, 0.47f, 0.55f, 0.75f};
inline constexpr std::size_t kAppearanceListedCategories = 8;
inline constexpr std::uint64_t kAppearanceCategoryBudget = 1048576;
inline constexpr std::uint64_t kAppearanceMappingLimit = 2097152;

// Palette entry `index` mod 8, alpha 0.95.
[[nodiscard]] Rgba appearance_palette_color(std::size_t index);

// The mapping of `view`'s channels over its live instance slots in slot order, handles carrying
// `generation`; the deadline and the stop flag are tested before each node of either channel.
// Refusals: "bookmark preparation exceeded its deadline", "Query cancelled", "appearance categories
// exceed 1 MiB", and the byte-limited counter's text for a mapping over 2,097,152 bytes.
[[nodiscard]] std::expected<AppearanceMapping, std::string> appearance_mapping_compute(
    const engine::DirGraph& graph, const SharedView& view, std::string_view generation,
    const engine::CallDeadline& deadline);

}  // namespace tarnel::visual
