#pragma once
// Lenient readings of date texts, for comparing a text with a date or timestamp value.

#include <optional>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

// The whole text as a date with "%Y-%m-%d", "%Y/%m/%d", "%d-%m-%Y" or "%m/%d/%Y", tried in that
// order; the first that matches the entire text wins.
[[nodiscard]] std::optional<Date> parse_date_any_format(std::string_view text);

// The whole text with "%Y-%m-%dT%H:%M:%S" (no fraction, no zone); failing that, as a date in the
// formats of `parse_date_any_format` at midnight.
[[nodiscard]] std::optional<Timestamp> parse_datetime_any_format(std::string_view text);

}  // namespace tarnel::engine
