#pragma once
// The readers of a CALL's configuration map (the `{...}` argument, its values already evaluated).
// Each looks its key up once by exact bytes and never fails: a value of a kind it cannot use reads
// exactly as an absent key, giving the default or none. Refusing unknown keys and checking values
// belong to the callers. The text reader `param_string` lives with the other coercions
// (values/value_coercions.h).
//
// Pure functions; any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

// True only when the key is present and holds the Boolean true; absent, false, and every other
// kind of value (the text "true", the integer 1) read as false.
[[nodiscard]] bool param_flag(const PropMap& params, std::string_view key);

// An Int64 as the nearest double, a Float64 as is; else `fallback`.
[[nodiscard]] double param_f64(const PropMap& params, std::string_view key, double fallback);

// An Int64 by its two's-complement bits (-1 gives 2^64 - 1); a Float64 truncated toward zero with
// saturation (NaN and negatives give 0, 2^64 and above the largest count); else `fallback`.
[[nodiscard]] std::uint64_t param_usize(const PropMap& params, std::string_view key,
                                        std::uint64_t fallback);

// The connection type names of "connection_types": a String starting with "[" read as a list
// (none when that list is empty, else its String items, possibly none of them); any other String
// as a list of that one text; a List's String items (none when it has none); none otherwise.
[[nodiscard]] std::optional<std::vector<std::string>> param_connection_types(const PropMap& params);

}  // namespace tarnel::engine::cypher
