#pragma once
// The two text forms of a value.
//   - `format_value`: the display text, marking kinds visibly: texts and dates quoted (no escaping
//     inside), NULL for a missing value or NaN, floats with two decimals, nodes as
//     "(:Label {id: 7})". `time_format` is the pattern of timestamps (calendar.h), nested ones
//     included.
//   - `value_to_export_text`: the cell text of exports: plain texts, shortest numbers, "" for
//     Null; nested values fall back to the display text.
// Neither fails; both handle any nesting depth without recursion.

#include <string>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

inline constexpr std::string_view kTimestampFormatWithFraction = "%Y-%m-%dT%H:%M:%S%.f";
inline constexpr std::string_view kTimestampFormatSeconds = "%Y-%m-%dT%H:%M:%S";

[[nodiscard]] std::string format_value(const Value& value, std::string_view time_format);

[[nodiscard]] std::string value_to_export_text(const Value& value);

// The shortest decimal text that reads back as the same double, in plain notation without an
// exponent: 1.0 gives "1", 1e16 "10000000000000000", 1e-7 "0.0000001"; "NaN", "inf", "-inf".
[[nodiscard]] std::string shortest_float_text(double x);

}  // namespace tarnel::engine
