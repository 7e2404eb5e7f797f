#pragma once
// The constant operand of a pushed-down test: a literal's value, or the value of a parameter the
// query supplies. Any other expression, or a missing parameter, is no constant.

#include <optional>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline std::optional<Value> constant_operand_value(const Expression& expression,
                                                                 const QueryParams& parameters) {
  if (const auto* literal = expression.as<Expression::Literal>()) return literal->value;
  if (const auto* param = expression.as<Expression::Parameter>()) {
    const auto it = parameters.find(param->name);
    if (it != parameters.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
