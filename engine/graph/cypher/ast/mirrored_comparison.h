#pragma once
// The comparison that holds with its operands swapped: a < b is b > a; equality, inequality and
// the regular-expression match stay as they are.

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

[[nodiscard]] constexpr ComparisonOp mirrored(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::LessThan:
      return ComparisonOp::GreaterThan;
    case ComparisonOp::GreaterThan:
      return ComparisonOp::LessThan;
    case ComparisonOp::LessThanEq:
      return ComparisonOp::GreaterThanEq;
    case ComparisonOp::GreaterThanEq:
      return ComparisonOp::LessThanEq;
    default:
      return op;
  }
}

}  // namespace tarnel::engine::cypher
