#pragma once
// The static cost of evaluating a predicate or an expression once, and the reordering that puts
// the cheaper operand of every AND and OR first, so that short-circuiting skips the dearer one.
//
// Costs are small unsigned 32-bit numbers that grow with the work a test does: a variable or a
// literal costs 1, a property read 2, a function call its name's weight plus its arguments, an
// EXISTS 100. Sums wrap at 32 bits, which no written query reaches. The connectives AND, OR and
// XOR add nothing of their own.
//
// Pure functions; any thread may call them. Trees of any depth are safe.

#include <cstdint>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::uint32_t expression_cost(const Expression& expression);
[[nodiscard]] std::uint32_t predicate_cost(const Predicate& predicate);

// Bottom-up: the operands of every AND and OR are reordered first, then swapped when the right one
// costs strictly less (equal costs keep the written order); XOR operands are reordered but never
// swapped; NOT reorders its operand. Only the two operands of each node are compared, so a chain
// a AND b AND c is not sorted as a whole.
[[nodiscard]] Predicate reorder_predicate_by_cost(Predicate predicate);

}  // namespace tarnel::engine::cypher
