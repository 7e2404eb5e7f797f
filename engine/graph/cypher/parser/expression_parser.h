#pragma once
// The expression parser: recursive descent with one function per precedence level, turning
// tokens into `Expression` and `Predicate` trees. Boolean operators and comparisons build
// `Predicate` nodes that travel upward wrapped in `PredicateExpr`, so one grammar serves value
// positions (RETURN a = b) and condition positions (WHERE a = b).
//
// Deep input is guarded twice: every nested descent counts against `kMaxNestingDepth`, and the
// two recursions that hostile input can drive without bound continue on a fresh stack segment
// when the thread's stack runs low.

#include <vector>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

// The full grammar: OR, XOR, AND, NOT, comparisons and every other form.
[[nodiscard]] ParseResult<Expression> parse_expression(Parser& p);

// `parse_expression`, then `expression_to_predicate`; restores `depth` afterwards.
[[nodiscard]] ParseResult<Predicate> parse_predicate(Parser& p);

// Terms joined by +, - and ||, then at most one IS NULL / IS NOT NULL. No boolean operators and
// no comparisons: a condition in such a position must be parenthesised.
[[nodiscard]] ParseResult<Expression> parse_additive(Parser& p);

// IsNull(x) -> Predicate::IsNull(x); PredicateExpr(p) -> p; any other e -> e <> false.
[[nodiscard]] Predicate expression_to_predicate(Expression e);

// An expression, optional ASC/ASCENDING or DESC/DESCENDING, optional NULLS FIRST / NULLS LAST.
[[nodiscard]] ParseResult<OrderItem> parse_order_item(Parser& p);

// '[' then nothing or expressions separated by ',' then ']'.
[[nodiscard]] ParseResult<std::vector<Expression>> parse_bracketed_expression_list(Parser& p);

// Whether the '(' under the cursor begins a pattern rather than a parenthesised expression: after
// it an optional name, then ':', or ')' followed by "<-", "-[", "--" or "->". Consumes nothing.
[[nodiscard]] bool looks_like_pattern_start(const Parser& p);

}  // namespace tarnel::engine::cypher
