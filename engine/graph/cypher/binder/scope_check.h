#pragma once
// The scope check of a freshly parsed query: every variable is used where it is defined, nothing
// is declared where the query's structure forbids it, an ORDER BY after an aggregating RETURN
// refers only to what each group has one value of, and a CALL { } body neither redeclares what it
// imports nor returns a column the outer query already has. When the scopes are sound and the
// graph knows node types, the node types and property keys of the patterns are validated too
// (node_type_validation.h).
//
// The clauses are walked in order with the set of names in scope at each point; the first error
// in clause order is the result and nothing after it is looked at. Names bound inside an
// expression (a list comprehension's or quantifier's element, reduce's accumulator and element)
// are in scope only for the parts of that expression they govern.
//
// Pure functions over a query and a graph that are only read; any thread may call them. The walks
// continue on fresh stack segments, so trees of any depth are safe.

#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/expression_scope.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The scopes of the query's clauses from an empty scope, then, when the graph knows a node type,
// `walk_validate_node_types`.
[[nodiscard]] ScopeCheck check_query_scopes(const std::vector<Clause>& clauses,
                                            const DirGraph& graph);

// The scopes of `clauses` starting from `scope`, inside a body that imports `imported`.
[[nodiscard]] ScopeCheck check_clause_scopes(const std::vector<Clause>& clauses,
                                             const NameSet& scope, const NameSet& imported);

// A legacy CALL { } body holding a UNION: each part sees `scope` only when it starts with WITH.
[[nodiscard]] ScopeCheck check_subquery_body_scopes(const CypherQuery& body, const NameSet& scope);

// The refusal to declare again a name that a CALL scope clause imports.
[[nodiscard]] ScopeCheck reject_imported_redeclaration(std::string_view name,
                                                       const NameSet& imported);

}  // namespace tarnel::engine::cypher
