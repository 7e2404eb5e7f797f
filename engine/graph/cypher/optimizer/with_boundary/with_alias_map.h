#pragma once
// The analysis behind folding a WITH into the clauses after it: which WITH items are simple
// enough to be written in place of their names (variables, property reads, literals, parameters,
// arithmetic over those, score calls, and COUNT { } where the backend allows), the map from each
// output name to its expression, and the rewrite of a RETURN / ORDER BY / SKIP / LIMIT tail
// through that map.
//
// A fold must not change what a name means: an item whose name is already bound before the WITH
// must be that variable itself, and no later clause may re-bind a pre-WITH name the WITH hides.
// Every operation answers none when it cannot rewrite exactly, and the passes then change nothing.
//
// Pure functions; any thread may call them.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// Output name -> the expression it stands for, in name order.
using WithAliasMap = std::map<std::string, Expression, std::less<>>;

// Whether COUNT { } items may be inlined on this graph: not on the mapped backend.
[[nodiscard]] bool with_folding_allows_count(const DirGraph& graph);

// A WITH that is not DISTINCT, has no WHERE and no group-limit hint, and whose items neither
// aggregate nor are window functions.
[[nodiscard]] bool is_clean_with(const WithClause& with);

[[nodiscard]] bool is_inlinable_expression(const Expression& expression, bool allow_count);

// The alias map of the WITH at `index`, or none when an item cannot be inlined, is unnamed,
// shadows a bound name, the WITH only passes variables through, or a later clause re-binds a
// hidden pre-WITH name.
[[nodiscard]] std::optional<WithAliasMap> build_with_alias_map(const std::vector<Clause>& clauses,
                                                               std::size_t index, bool allow_count);

[[nodiscard]] std::optional<Expression> substitute_aliases(const Expression& expression,
                                                           const WithAliasMap& map);

// RETURN (without HAVING or `*`), ORDER BY, SKIP and LIMIT, rewritten in order; RETURN items keep
// their column names as aliases. None when any clause cannot be rewritten.
[[nodiscard]] std::optional<std::vector<Clause>> rewrite_tail_clauses(
    const std::vector<Clause>& clauses, const WithAliasMap& map);

}  // namespace tarnel::engine::cypher
