#pragma once
// Small pieces shared by the function families: the error value of a call, text arguments and
// the size guard of functions whose result grows with their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/values/collection_limit.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {

// The call fails with `message`, which ends the query.
[[nodiscard]] inline EvalResult function_error(std::string message) {
  return std::unexpected(EngineError::execution(std::move(message)));
}

// An argument's value as text: a String or Null as it is, any other value in its text form.
[[nodiscard]] inline EvalResult coerced(const CypherExecutor& ex, const Expression& arg,
                                        const ResultRow& row) {
  TARNEL_TRY(Value value, evaluate_expression(ex, arg, row));
  return value_to_text_or_null(std::move(value));
}

[[nodiscard]] inline bool is_string(const Value& v) { return v.kind() == ValueKind::String; }

}  // namespace tarnel::engine::cypher
