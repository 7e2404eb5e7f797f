#pragma once
// collect(x)[a..b] (also collect(x)[..b]) with integer literal bounds of at least 0: the list
// shown holds at most the collected items a .. b-1, so a grouping that feeds a group's values in
// order may stop keeping them after the b-th; every value still counts as collected.
//
// Pure function of the tree; any thread may call it.

#include <cstdint>
#include <optional>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

struct BoundedCollect {
  const Expression::FunctionCall* call = nullptr;  // collect of one argument, not DISTINCT
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// None for any other expression (a DISTINCT collect, a bound that is not such a literal, no end).
[[nodiscard]] std::optional<BoundedCollect> bounded_collect_of(const Expression& expression);

}  // namespace tarnel::engine::cypher
