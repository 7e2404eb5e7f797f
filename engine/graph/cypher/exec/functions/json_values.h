#pragma once
// JSON parsing of the utility family: parse_json(text) and its alias from_json(text).
//
// The text is read as one JSON document (one value, optionally surrounded by whitespace) through
// the system's JSON layer, with arrays and objects nested at most 127 deep. Integers within the
// signed 64-bit range become Int64; other integers and every number with a fraction or an
// exponent become Float64. Objects become maps ordered by key, a repeated key keeping its later
// value. Anything unreadable, and any argument that is not a String, gives Null.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// The deepest nesting of arrays and objects parse_json accepts.
inline constexpr std::size_t kParseJsonMaxDepth = 127;

// The value of a JSON document; none when it does not read or nests too deep.
[[nodiscard]] std::optional<Value> value_from_json_text(std::string_view text);

[[nodiscard]] EvalResult parse_json_call(const CypherExecutor& executor,
                                         std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
