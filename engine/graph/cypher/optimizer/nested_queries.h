#pragma once
// The pass `optimize_nested_queries`: runs the whole pass table again over every query nested in
// the clause list, a UNION branch or a CALL { } body, so nested queries get the same rewrites as
// the top level (and, since the nested run starts with this pass, at any depth).
//
// A UNION branch runs with the context unchanged. A CALL body runs with the names it imports as
// its entry scope (the listed names; for CALL (*) every name in scope before the CALL, including
// the enclosing kept scope); CALL (...) and CALL (*) keep those names in scope across the body's
// WITH clauses. Passes whose rewrites are unsafe in the body are skipped there: the eight
// aggregate fusions when the body's MATCH patterns bind an imported name again (the body joins
// against the outer row), and "fold_pass_through_with" when a legacy body (CALL { WITH a ... })
// holds a UNION (its importing WITH must stay).
//
// Never fails; the outer clause list itself is not changed.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

// What the driver runs a CALL body with.
struct SubqueryPassContext {
  NameSet skip_passes;
  NameSet entry_scope;
  NameSet kept_scope;
  // CALL (...) and CALL (*) import variables; a legacy or bare body imports none at its head.
  bool imports = false;
};

// The run of the body of `call`, given the scope in front of it and the caller's context.
[[nodiscard]] SubqueryPassContext subquery_pass_context(const Clause::CallSubquery& call,
                                                        const NameSet& scope,
                                                        const OptimizerContext& context);

void optimize_nested_queries(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
