#pragma once
// Whether the variables an expression or a predicate uses are in scope. Names bound inside an
// expression count only where they govern: a list comprehension's element in its filter and
// mapping, a quantifier's element in its filter, reduce's accumulator and element in its step,
// and the pattern variables of EXISTS { } and COUNT { } in their WHERE. Properties written inside
// patterns are not looked at. The first undefined name in written order is the error.
//
// Pure functions; any thread may call them. Trees of any depth are safe.

#include <expected>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

// Success, or the `UndefinedVariable` schema error with the check's message.
using ScopeCheck = std::expected<void, EngineError::Schema>;

[[nodiscard]] ScopeCheck check_expression_scope(const Expression& expression, const NameSet& scope);
[[nodiscard]] ScopeCheck check_predicate_scope(const Predicate& predicate, const NameSet& scope);

// "Undefined variable '{}'" unless `name` is in scope.
[[nodiscard]] ScopeCheck require_defined_variable(std::string_view name, const NameSet& scope);

}  // namespace tarnel::engine::cypher
