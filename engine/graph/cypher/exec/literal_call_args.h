#pragma once
// Literal arguments of a function call, read without a row: the key under which the executor
// caches a call's prepared state (vector_score(), text_score()).

#include <optional>
#include <span>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

struct Expression;

// The value of a literal-only expression: a literal, or a list or map literal whose elements are
// themselves literal-only (nested); none for anything else (parameters included).
[[nodiscard]] std::optional<Value> literal_to_value(const Expression& expression);

// Whether `expression` is literal-only with the value `stored` (equal by `value_eq`), decided
// without building its value except for map literals.
[[nodiscard]] bool value_equals_literal(const Value& stored, const Expression& expression);

// The values of the arguments after the first when every one of them is literal-only (an empty
// list for a call of one argument); none when one of them is not.
[[nodiscard]] std::optional<std::vector<Value>> literal_call_args(std::span<const Expression> args);

}  // namespace tarnel::engine::cypher
