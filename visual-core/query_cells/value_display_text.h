#pragma once
// The plain text of a value, as titles, search hits and node lookups show it.
//
// Numbers in decimal (a float as its shortest round-trip digits, never with an exponent), texts as
// they are, booleans "true" or "false", nothing for null and node references; every other kind
// (dates, timestamps, points, durations, lists, maps and graph entities) as its JSON form, a JSON
// text without its quotes, anything else as compact JSON. Pure; never fails.

#include <string>

#include "engine/datatypes/value.h"

namespace tarnel::visual {

[[nodiscard]] std::string value_display_text(const engine::Value& value);

}  // namespace tarnel::visual
