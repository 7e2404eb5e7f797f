#pragma once
// JSON for readers that hold every number as a double (browsers, chart code): an integer whose
// magnitude is 2^53 or more cannot be held exactly there, so it travels as its decimal text
// instead; smaller integers and every float stay numbers. Pure; never fails.

#include <cstdint>

#include "engine/base/json/value_tree.h"

namespace tarnel::visual {

// The first magnitude a double cannot tell from its neighbour: 2^53.
inline constexpr std::uint64_t kJsonSafeIntegerBound = std::uint64_t{1} << 53;

// `value` with every integer of magnitude 2^53 or more, at any depth, replaced by its decimal text.
[[nodiscard]] engine::json::Value json_safe_integers(engine::json::Value value);

}  // namespace tarnel::visual
