#pragma once
// Bounded record cells: every engine value the viewer shows becomes a `RecordCell`, either a typed
// copy small enough to send or a plain statement of why it is not there in full.
//
// The conversion spends one budget of 4096 units per top-level value, shared by everything nested
// in it: 32 units for each value (plus its byte length for a string) and a map key's byte length,
// taken before the value's contents are looked at. Nesting stops at depth 9 (the top-level value is
// at depth 0, list items and map values one deeper than their container), lists and maps at 64
// entries, and the resulting `TypedValue` must serialize to at most 4096 bytes. Any failure stops
// the whole conversion at once, so one value costs at most 4096 units of work and copying.
//
// Cell states: null for a null value; unavailable for a non-finite number or a graph reference
// (node, relationship, path, node reference) anywhere in the value; truncated with a preview for
// any other limit; otherwise the value. Payload texts: unique ids and 64-bit integers in decimal,
// dates as "YYYY-MM-DD" (a year outside 0..9999 signed and padded to at least four digits),
// timestamps as the date, a blank and "HH:MM:SS" with the fraction of the second after a "." in 3,
// 6 or 9 digits when it is not zero, durations with their seconds in decimal.
//
// Pure functions; they may run on any thread.

#include <cstdint>
#include <expected>
#include <string_view>

#include "engine/datatypes/value.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

// The conversion budget of one top-level value, in units, and the largest serialized `TypedValue`
// a value cell carries, in bytes.
inline constexpr std::uint32_t kCellBudget = 4096;
inline constexpr std::uint64_t kCellSerializedLimit = 4096;
// A truncated string's preview, in characters.
inline constexpr std::size_t kCellPreviewCharacters = 256;

inline constexpr std::string_view kCellNestingReason = "value exceeds nesting limit";
inline constexpr std::string_view kCellBudgetReason = "value exceeds 4096 byte conversion budget";
inline constexpr std::string_view kCellUnavailableReason = "non-finite or graph-reference value";
inline constexpr std::string_view kCellCollectionReason = "collection exceeds 64 entries";
inline constexpr std::string_view kCellMapKeyReason = "map key exceeds byte budget";
inline constexpr std::string_view kCellSerializedReason = "serialized value exceeds 4096 bytes";

// The cell of one value. Never fails.
[[nodiscard]] RecordCell cell_from_value(const engine::Value& value);

// The typed copy of `value` at `depth`, paid from `budget`; or the reason of the first limit it
// breaks (after which `budget` is of no further use).
[[nodiscard]] std::expected<TypedValue, std::string_view> typed_value_within_budget(
    const engine::Value& value, std::uint32_t depth, std::uint32_t& budget);

// The truncated cell of a value whose conversion failed with `reason`: the preview is a string's
// first 256 characters, "{n} items" for a list, "{n} fields" for a map, else "value omitted".
[[nodiscard]] RecordCell truncated_cell(const engine::Value& value, std::string_view reason);

}  // namespace tarnel::visual
