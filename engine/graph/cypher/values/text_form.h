#pragma once
// The text form of a value: what toString gives, what + appends to a text and what || joins.
// Integers in decimal; a finite float without a fractional part with exactly one decimal (2.0,
// -0.0, 1e20 as a 1, twenty zeros and ".0"), any other float in its shortest round-trip digits
// without an exponent, NaN as "NaN" and infinities as "inf" and "-inf"; texts as themselves;
// true and false; "null"; dates as 2024-03-01 and timestamps as 2024-03-01T10:00:00 with a 3-, 6-
// or 9-digit fraction only when there is one; points, node references and durations as
// point(lat, lon), node#7 and duration(M=1, D=2, S=3); nodes, relationships, paths, lists and maps
// in the engine's display text with timestamps written as above.
//
// Pure functions; any nesting depth.

#include <string>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::string float_text_form(double x);

[[nodiscard]] std::string value_text_form(const Value& value);

// Appends the text form of `value` to `out`.
void append_value_text_form(std::string& out, const Value& value);

}  // namespace tarnel::engine::cypher
