#pragma once
// The texts by which the fusion passes tie an ORDER BY key to a RETURN item, and the test whether
// a key's expression reads one of the RETURN's aliases (a fused clause evaluates keys before the
// items exist, so such a key cannot be fused).
//
// A key's text is a variable's name, v.p for a property access, name(args) for a call (DISTINCT
// not shown) and the debug rendering of the syntax tree for anything else; the same rendering on
// both sides of every comparison. Pure functions.

#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::string fusion_key_text(const Expression& expression);
// The alias when present, else the expression's key text.
[[nodiscard]] std::string return_item_column_text(const ReturnItem& item);
[[nodiscard]] bool name_in_list(std::string_view name, const std::vector<std::string>& names);

// True when a variable (or a property access's variable) in `names` occurs, looking through
// arithmetic, negation and call arguments; a call of count never counts.
[[nodiscard]] bool expression_uses_names(const Expression& expression, const NameSet& names);

}  // namespace tarnel::engine::cypher
