/*
 * Converts an engine value to a typed copy under limits on depth, entries and total cost, and
 * falls back to a short preview when a limit is broken. cell_from_value starts each conversion
 * with a fresh budget; typed_value_within_budget and the list and map helpers call each other and
 * draw on that budget by reference. The first failure travels up unchanged, and its reason alone
 * decides between an unavailable and a truncated cell. A copy that passes is still measured as
 * JSON before it becomes a value cell.
 */
#include "visual-core/query_cells/bounded_cell.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/utf8_characters.h"
#include "engine/datatypes/calendar.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {

namespace {

using engine::Value;
using engine::ValueKind;

// A list of 64 integers costs 32 + 64 * 32 = 2080 units, so two such lists inside one list already
// exceed the budget of 4096.
constexpr std::uint32_t kCellValueUnits = 32;
// The deepest level still accepted: depth 8 passes and depth 9 is refused.
constexpr std::uint32_t kCellMaxDepth = 8;
constexpr std::size_t kCellMaxEntries = 64;

constexpr std::string_view kCellDatePattern = "%Y-%m-%d";
constexpr std::string_view kCellTimestampPattern = "%Y-%m-%d %H:%M:%S%.f";

using Converted = std::expected<TypedValue, std::string_view>;

// The caller has already paid the list's own 32 units. The entry count is checked before the
// reservation, so an oversized list allocates nothing here.
Converted cell_convert_list(const std::vector<Value>& items, std::uint32_t depth,
                            std::uint32_t& budget) {
  if (items.size() > kCellMaxEntries) return std::unexpected(kCellCollectionReason);
  std::vector<TypedValue> out;
  out.reserve(items.size());
  for (const Value& item : items) {
    auto converted = typed_value_within_budget(item, depth + 1, budget);
    if (!converted) return converted;
    out.push_back(std::move(*converted));
  }
  return TypedValue::list(std::move(out));
}

Converted cell_convert_map(const engine::PropMap& map, std::uint32_t depth, std::uint32_t& budget) {
  if (map.size() > kCellMaxEntries) return std::unexpected(kCellCollectionReason);
  std::vector<TypedValue::MapEntry> out;
  out.reserve(map.size());
  for (const engine::PropEntry& entry : map.entries()) {
    // Comparing before subtracting keeps the unsigned budget from wrapping around. The key pays
    // only its bytes and the value pays for itself: key "name" with the string "Ada" costs 4 + 32
    // + 3 = 39.
    if (entry.name.size() > budget) return std::unexpected(kCellMapKeyReason);
    budget -= static_cast<std::uint32_t>(entry.name.size());
    auto converted = typed_value_within_budget(entry.value, depth + 1, budget);
    if (!converted) return converted;
    out.push_back({entry.name, std::move(*converted)});
  }
  return TypedValue::map(std::move(out));
}

}  // namespace

std::expected<TypedValue, std::string_view> typed_value_within_budget(const Value& value,
                                                                      std::uint32_t depth,
                                                                      std::uint32_t& budget) {
  if (depth > kCellMaxDepth) return std::unexpected(kCellNestingReason);
  // The sum is kept in 64 bits so that a huge string length cannot wrap to a small cost. At full
  // budget a string of 4064 bytes costs exactly 4096 and passes; one byte more fails before
  // anything is copied.
  std::uint64_t cost = kCellValueUnits;
  if (value.kind() == ValueKind::String) cost += value.as_string().size();
  if (cost > budget) return std::unexpected(kCellBudgetReason);
  budget -= static_cast<std::uint32_t>(cost);
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return TypedValue::unique_id(std::to_string(value.as_unique_id()));
    case ValueKind::Int64:
      return TypedValue::int64(std::to_string(value.as_int64()));
    case ValueKind::Float64:
      // JSON has no number for NaN or infinity.
      if (!std::isfinite(value.as_float64())) return std::unexpected(kCellUnavailableReason);
      return TypedValue::float64(value.as_float64());
    case ValueKind::String:
      return TypedValue::string(std::string(value.as_string()));
    case ValueKind::Boolean:
      return TypedValue::boolean(value.as_boolean());
    case ValueKind::DateTime:
      return TypedValue::date(engine::format_date(value.as_date_time(), kCellDatePattern));
    case ValueKind::Timestamp:
      return TypedValue::timestamp(
          engine::format_timestamp(value.as_timestamp(), kCellTimestampPattern));
    case ValueKind::Point: {
      const engine::Point& p = value.as_point();
      if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) {
        return std::unexpected(kCellUnavailableReason);
      }
      return TypedValue::point(p.lat, p.lon);
    }
    case ValueKind::Null:
      return TypedValue::null();
    case ValueKind::Duration: {
      const engine::Duration& d = value.as_duration();
      return TypedValue::duration(d.months, d.days, std::to_string(d.seconds));
    }
    case ValueKind::List:
      return cell_convert_list(value.as_list(), depth, budget);
    case ValueKind::Map:
      return cell_convert_map(value.as_map(), depth, budget);
    // These kinds are listed instead of covered by a default label, so a compiler that warns about
    // switches can point out a newly added kind.
    case ValueKind::NodeRef:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
      break;
  }
  return std::unexpected(kCellUnavailableReason);
}

// Reads only the top level of the value: a list or map is described by its entry count, whichever
// nested item broke the limit.
RecordCell truncated_cell(const Value& value, std::string_view reason) {
  std::string preview;
  switch (value.kind()) {
    case ValueKind::String: {
      const std::string_view text = value.as_string();
      preview = text.substr(0, engine::prefix_bytes(text, kCellPreviewCharacters));
      break;
    }
    case ValueKind::List:
      preview = fmt::format("{} items", value.as_list().size());
      break;
    case ValueKind::Map:
      preview = fmt::format("{} fields", value.as_map().size());
      break;
    default:
      preview = "value omitted";
      break;
  }
  return RecordCell::truncated(std::move(preview), std::string(reason));
}

RecordCell cell_from_value(const Value& value) {
  // Only a null at the top becomes a null cell; a null inside a list or map is copied as a typed
  // null and costs 32 units.
  if (value.is_null()) return RecordCell::null();
  std::uint32_t budget = kCellBudget;
  auto converted = typed_value_within_budget(value, 0, budget);
  if (!converted) {
    // One NaN or node deep in a list makes the whole cell unavailable, without a preview.
    if (converted.error() == kCellUnavailableReason) {
      return RecordCell::unavailable(std::string(kCellUnavailableReason));
    }
    return truncated_cell(value, converted.error());
  }
  // The counting twin decides the size exactly as writing the text would, without building it.
  const auto serialized = engine::json::measure_json(
      kCellSerializedLimit,
      [&](engine::json::JsonWriter& w) { return wire_write_typed_value(w, *converted); });
  // Needed besides the budget because escaping can lengthen text: 3000 quotation marks cost 3032
  // units but take at least 6000 bytes in JSON.
  if (!serialized) return truncated_cell(value, kCellSerializedReason);
  return RecordCell::value(std::move(*converted));
}

}  // namespace tarnel::visual
