#pragma once
// The compound expression forms the primary-expression parser recognises by their first tokens:
// function calls (DISTINCT, the zero-argument aggregate check, size of a pattern, OVER windows),
// CASE, reduce, the list predicates, list comprehensions, map projections, and the EXISTS and
// COUNT subquery forms. Each reader consumes its form completely.

#include <string>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

// At the '(' after the (possibly dotted) name.
[[nodiscard]] ParseResult<Expression> parse_function_call(Parser& p, std::string name);
// At CASE.
[[nodiscard]] ParseResult<Expression> parse_case(Parser& p);
// At the '(' after reduce.
[[nodiscard]] ParseResult<Expression> parse_reduce(Parser& p);
// At the '(' after all / any / none / single.
[[nodiscard]] ParseResult<Expression> parse_list_predicate(Parser& p, ListQuantifier quantifier);
// At the variable name after '['.
[[nodiscard]] ParseResult<Expression> parse_list_comprehension(Parser& p);
// At the '{' after the projected variable.
[[nodiscard]] ParseResult<Expression> parse_map_projection(Parser& p, std::string variable);
// At the '{' after count.
[[nodiscard]] ParseResult<Expression> parse_count_subquery(Parser& p);
// At EXISTS.
[[nodiscard]] ParseResult<Expression> parse_exists(Parser& p);

// Lower-cases ASCII letters and drops a leading "tarnel.".
[[nodiscard]] std::string normalize_function_name(std::string_view name);

}  // namespace tarnel::engine::cypher
