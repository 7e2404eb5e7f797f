/*
 * Computes a colour and a radius for the instance nodes of a view, together with the legend data.
 * The node list is built once, and each channel then fills its own members of the same result by
 * index, so the two lists must stay parallel. Both channels need two passes: the first reads every
 * cell, and the second assigns colours or radii, because a category's rank and the numeric range
 * are known only after the last node. A deadline, budget or size failure drops the whole mapping,
 * never leaving a partial one.
 */
#include "visual-core/appearance/appearance_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/session/work_stop.h"
#include "visual-core/subset/subset_field_cell.h"
#include "visual-core/subset/typed_value_numbers.h"

namespace tarnel::visual {

namespace {

constexpr std::array<Rgba, 8> kAppearancePalette = {{
    {0.38f, 0.65f, 0.98f, 0.95f},
    {0.98f, 0.55f, 0.28f, 0.95f},
    {0.35f, 0.82f, 0.53f, 0.95f},
    {0.85f, 0.45f, 0.85f, 0.95f},
    {0.95f, 0.82f, 0.35f, 0.95f},
    {0.45f, 0.85f, 0.85f, 0.95f},
    {0.92f, 0.44f, 0.52f, 0.95f},
    {0.65f, 0.60f, 0.92f, 0.95f},
}};

constexpr std::string_view kAppearanceDeadlineMessage =
    "bookmark preparation exceeded its deadline";

// One distinct value and the number of nodes that hold it. The rank stays zero until all nodes are
// read, since a later key can still sort before an earlier one.
struct AppearanceCategoryTally {
  TypedValue value;
  std::uint32_t count = 0;
  std::size_t rank = 0;
};

std::expected<void, std::string> appearance_deadline_check(const engine::CallDeadline& deadline) {
  return work_stop_check(deadline, kAppearanceDeadlineMessage);
}

// The cast goes by number, so the two enumerations must keep matching values; a state inserted in
// one alone would shift the meaning of the others.
ChannelValueState appearance_cell_state(const RecordCell& cell) {
  return static_cast<ChannelValueState>(static_cast<std::uint8_t>(cell.state()));
}

// A number split into a 128-bit integer part and a fraction, when it has such a form.
struct AppearanceSplit {
  // Both parts carry the number's sign: -2.75 splits into -2 and -0.75.
  __int128 whole = 0;
  double fraction = 0.0;
};

std::optional<AppearanceSplit> appearance_split(const TypedNumber& number) {
  if (const auto* integer = std::get_if<std::int64_t>(&number)) {
    return AppearanceSplit{*integer, 0.0};
  }
  const double value = std::get<double>(number);
  // Written as a negation so that NaN, for which the comparison is false, is refused as well. The
  // bound keeps the cast to a 128-bit integer below within range.
  if (!(std::fabs(value) < 0x1p127)) return std::nullopt;
  const double whole = std::trunc(value);
  return AppearanceSplit{static_cast<__int128>(whole), value - whole};
}

double appearance_as_double(const TypedNumber& number) {
  if (const auto* integer = std::get_if<std::int64_t>(&number)) {
    return static_cast<double>(*integer);
  }
  return std::get<double>(number);
}

// The place of `v` between `min` and `max`, clamped to [0, 1].
double appearance_ramp_position(const TypedNumber& v, const TypedNumber& min,
                                const TypedNumber& max) {
  // Stays zero when the smallest and largest value are equal, which gives such nodes the smallest
  // radius.
  double t = 0.0;
  const auto sv = appearance_split(v);
  const auto smin = appearance_split(min);
  const auto smax = appearance_split(max);
  __int128 v_offset = 0;
  __int128 span = 0;
  // Subtracting the whole parts as integers keeps differences that doubles lose. With min
  // 9007199254740992, max 9007199254740996 and v 9007199254740993 the offset is 1 and the span 4,
  // so t is 0.25; as a double, v would round down to min and t would be 0.
  if (sv && smin && smax && !__builtin_sub_overflow(sv->whole, smin->whole, &v_offset) &&
      !__builtin_sub_overflow(smax->whole, smin->whole, &span)) {
    // The fractions are added back after the whole parts are subtracted. For min 1.5, max 4.25 and
    // v 2.0 the denominator is -0.25 + 3 = 2.75 and the numerator -0.5 + 1 = 0.5, so t is about
    // 0.18.
    const double denominator = (smax->fraction - smin->fraction) + static_cast<double>(span);
    if (denominator != 0.0) {
      t = ((sv->fraction - smin->fraction) + static_cast<double>(v_offset)) / denominator;
    }
  } else {
    // Reached when a number does not split or a 128-bit difference overflows. Dividing by the
    // larger magnitude first keeps the range finite: -1e308 to 1e308 would span infinity, but
    // scaled it spans 2, and v = 0 lands at 0.5.
    const double dv = appearance_as_double(v);
    const double dmin = appearance_as_double(min);
    const double dmax = appearance_as_double(max);
    if (dmax != dmin) {
      const double s = std::max(1.0, std::max(std::fabs(dmin), std::fabs(dmax)));
      t = (dv / s - dmin / s) / (dmax / s - dmin / s);
    }
  }
  // Rounding can leave t slightly outside the range, and a negative t would turn the later
  // fractional power into NaN.
  return std::clamp(t, 0.0, 1.0);
}

std::string appearance_category_key(const TypedValue& value) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& out) { return wire_write_typed_value(out, value); });
}

std::expected<void, std::string> appearance_map_colors(const engine::DirGraph& graph,
                                                       const SharedView& view,
                                                       const FieldRef& field,
                                                       const std::vector<std::uint32_t>& nodes,
                                                       const engine::CallDeadline& deadline,
                                                       AppearanceMapping& mapping) {
  std::map<std::string, AppearanceCategoryTally> tallies;
  // The pointers stay valid while categories are added, because inserting into a std::map does not
  // move its elements.
  std::vector<AppearanceCategoryTally*> node_category(nodes.size(), nullptr);
  std::uint64_t budget_used = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto due = appearance_deadline_check(deadline); !due) return due;
    RecordCell cell = subset_field_cell(graph, view.derived, nodes[i], field);
    AppearanceNode& node = mapping.nodes[i];
    // State and unset colour are written before the value test, so a node without a value keeps
    // both.
    node.color_state = appearance_cell_state(cell);
    node.color = kAppearanceUnsetColor;
    auto* held = std::get_if<RecordCell::Value>(&cell.payload);
    if (held == nullptr) continue;
    std::string key = appearance_category_key(held->value);
    auto found = tallies.find(key);
    if (found == tallies.end()) {
      // The budget is charged for new categories, not for further nodes of a known one. A 20-byte
      // key costs 2 * 20 + 128 = 168, so 6241 such categories fit and the next is refused.
      budget_used += 2 * std::uint64_t{key.size()} + 128;
      if (budget_used > kAppearanceCategoryBudget) {
        return std::unexpected("appearance categories exceed 1 MiB");
      }
      found = tallies.emplace(std::move(key), AppearanceCategoryTally{std::move(held->value), 0, 0})
                  .first;
    }
    ++found->second.count;
    node_category[i] = &found->second;
  }
  // The map's order is the byte order of the keys.
  std::size_t rank = 0;
  for (auto& [key, tally] : tallies) {
    tally.rank = rank;
    // A category past the listed ones still gets a rank, and through it a colour: rank 8 shares
    // the palette entry of rank 0. Just its legend entry is left out.
    if (rank < kAppearanceListedCategories) {
      mapping.categories.push_back(
          AppearanceCategory{tally.value, appearance_palette_color(rank), tally.count});
    }
    ++rank;
  }
  // With 11 categories, 8 are listed and 3 are counted here; these are categories, not nodes.
  mapping.other_categories = static_cast<std::uint32_t>(
      tallies.size() > kAppearanceListedCategories ? tallies.size() - kAppearanceListedCategories
                                                   : 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (node_category[i] != nullptr) {
      mapping.nodes[i].color = appearance_palette_color(node_category[i]->rank);
    }
  }
  return {};
}

std::expected<void, std::string> appearance_map_sizes(const engine::DirGraph& graph,
                                                      const SharedView& view, const FieldRef& field,
                                                      const std::vector<std::uint32_t>& nodes,
                                                      const engine::CallDeadline& deadline,
                                                      AppearanceMapping& mapping) {
  std::vector<std::optional<TypedNumber>> numbers(nodes.size());
  std::optional<std::size_t> min_at;
  std::optional<std::size_t> max_at;
  std::vector<TypedValue> values(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto due = appearance_deadline_check(deadline); !due) return due;
    RecordCell cell = subset_field_cell(graph, view.derived, nodes[i], field);
    AppearanceNode& node = mapping.nodes[i];
    node.size_state = appearance_cell_state(cell);
    auto* held = std::get_if<RecordCell::Value>(&cell.payload);
    if (held == nullptr) continue;
    numbers[i] = typed_value_as_number(held->value);
    // A value that is not a number replaces the state taken from the cell, gets no radius and has
    // no say in the range.
    if (!numbers[i]) {
      node.size_state = ChannelValueState::NonNumeric;
      continue;
    }
    // The original typed value is kept beside its number, because the range in the legend is
    // reported in that form.
    values[i] = std::move(held->value);
    // Only a strictly smaller or larger value replaces an extreme, so the earliest node in slot
    // order supplies it among equals.
    if (!min_at || typed_number_cmp(*numbers[i], *numbers[*min_at]) == NumericOrder::Less) {
      min_at = i;
    }
    if (!max_at || typed_number_cmp(*numbers[i], *numbers[*max_at]) == NumericOrder::Greater) {
      max_at = i;
    }
  }
  // No numeric value at all is a success: the range and the radii stay unset.
  if (!min_at || !max_at) return {};
  mapping.size_min = values[*min_at];
  mapping.size_max = values[*max_at];
  const double low = view.presentation.node_size_min;
  const double high = view.presentation.node_size_max;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!numbers[i]) continue;
    const double t = appearance_ramp_position(*numbers[i], *numbers[*min_at], *numbers[*max_at]);
    // The fourth root spreads out the small values. With sizes 4 to 20, t = 0.0625 gives 0.5 and
    // so a radius of 12.
    mapping.nodes[i].radius = static_cast<float>(low + std::pow(t, 0.25) * (high - low));
  }
  return {};
}

}  // namespace

Rgba appearance_palette_color(std::size_t index) {
  return kAppearancePalette[index % kAppearancePalette.size()];
}

std::expected<AppearanceMapping, std::string> appearance_mapping_compute(
    const engine::DirGraph& graph, const SharedView& view, std::string_view generation,
    const engine::CallDeadline& deadline) {
  AppearanceMapping mapping;
  const std::optional<FieldRef>& color = view.appearance.color_field;
  const std::optional<FieldRef>& size = view.appearance.size_field;
  // With neither channel set the result lists no nodes at all.
  if (!color && !size) return mapping;

  std::vector<std::uint32_t> nodes;
  for (const SlotEntry& entry : view.slots.entries) {
    if (const auto* node = entry.as<SlotEntry::Node>()) nodes.push_back(node->node);
  }
  mapping.nodes.reserve(nodes.size());
  for (const std::uint32_t node : nodes) {
    // The four empty members are the state and result of each channel; those of a channel that is
    // not set stay empty.
    mapping.nodes.push_back(AppearanceNode{NodeHandle{std::string(generation), node}, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt});
  }
  if (color) {
    if (auto mapped = appearance_map_colors(graph, view, *color, nodes, deadline, mapping);
        !mapped) {
      return std::unexpected(mapped.error());
    }
  }
  if (size) {
    if (auto mapped = appearance_map_sizes(graph, view, *size, nodes, deadline, mapping); !mapped) {
      return std::unexpected(mapped.error());
    }
  }
  auto measured = engine::json::measure_json(kAppearanceMappingLimit, [&](auto& out) {
    return wire_write_appearance_mapping(out, mapping);
  });
  if (!measured) return std::unexpected(std::move(measured).error().message);
  return mapping;
}

}  // namespace tarnel::visual
