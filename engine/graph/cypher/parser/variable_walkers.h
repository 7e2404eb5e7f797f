#pragma once
// Variable and scope walkers: which variable names an expression, a predicate, a pattern or a
// clause mentions, which names a clause introduces, which names are in scope after a clause, and
// which of some names a query re-binds in its MATCH patterns. They are the one definition of "a
// reference" that the WITH-boundary and nested-query passes, the scope checks and the clause
// executors share.
//
// The walkers only add names to the caller's set (a name already present is not added twice) and
// never change the tree or fail. Local variables of comprehensions, quantifiers and reduce are not
// removed: a use of such a name inside the expression is reported like any other.
//
// Output name of a projection item: its alias, else the name of a bare variable, else none.
//
// Pure functions over immutable trees; any thread may call them. Expressions and predicates are
// walked with an explicit stack, so trees of any depth are safe.

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine::cypher {

// Looked up by `std::string_view` without a copy; the optimiser's pass and scope sets are the same
// type.
using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The output name of a projection item (see above).
[[nodiscard]] std::optional<std::string> projection_output_name(const ReturnItem& item);

void collect_expression_variables(const Expression& expression, NameSet& names);
// The names `collect_expression_variables` adds, each once, in the order they are written.
[[nodiscard]] std::vector<std::string> expression_variables_in_order(const Expression& expression);
void collect_predicate_variables(const Predicate& predicate, NameSet& names);
// The named node and edge variables, and the variables their inline conditions refer to.
void collect_pattern_variables(const std::vector<Pattern>& patterns, NameSet& names);
// Every name the clause mentions (for MATCH, LOAD CSV, FOREACH and CALL { } also what it binds).
void collect_clause_variables(const Clause& clause, NameSet& names);
// The names the clause introduces.
void collect_clause_bound_names(const Clause& clause, NameSet& names);

// Brings `scope` from before `clause` to after it: a WITH without a `*` item replaces it by its
// output names, a WITH with one adds them, every other clause adds its bound names.
void update_scope_after_clause(NameSet& scope, const Clause& clause);

// Appends to `out`, in order of first finding and without repeats, each of `names` that a MATCH or
// OPTIONAL MATCH of the query binds as a node or edge variable; with `include_union_branches` the
// right-hand parts of set operations are searched too. Predicates, projections, EXISTS and CALL
// bodies do not count.
void query_references_names(const CypherQuery& query, const std::vector<std::string>& names,
                            bool include_union_branches, std::vector<std::string>& out);

// True when an aggregate call occurs where the predicate evaluates expressions (an EXISTS only
// through its WHERE).
[[nodiscard]] bool predicate_contains_aggregate(const Predicate& predicate);

// The output names of the last RETURN of `body` (alias, else the column text of the item), none
// when it has no RETURN.
[[nodiscard]] std::vector<std::string> last_return_output_names(const CypherQuery& body);

}  // namespace tarnel::engine::cypher
