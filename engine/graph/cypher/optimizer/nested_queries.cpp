/*
 * Walks a query's clauses front to back with the set of names in scope, and hands each UNION
 * branch and CALL body back to the pass driver. For a CALL body it first derives the scopes and
 * the skip set from the import form and the names bound again. The driver's table begins with this
 * same pass, so the recursion goes as deep as the nesting.
 */
#include "engine/graph/cypher/optimizer/nested_queries.h"

#include <string>
#include <variant>
#include <vector>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

NameSet names_of(const std::vector<std::string>& list) { return NameSet(list.begin(), list.end()); }

bool has_union_clause(const CypherQuery& query) {
  for (const Clause& clause : query.clauses) {
    if (clause.is<Clause::Union>()) return true;
  }
  return false;
}

}  // namespace

SubqueryPassContext subquery_pass_context(const Clause::CallSubquery& call, const NameSet& scope,
                                          const OptimizerContext& context) {
  SubqueryPassContext out;
  bool keeps = false;
  bool legacy = false;
  // CALL { WITH a ... } gives entry scope {a}, kept scope {} and imports false; CALL (a) { ... }
  // gives {a}, {a} and true. A form that matches no branch leaves both scopes empty.
  if (const auto* l = std::get_if<SubqueryImport::Legacy>(&call.import.kind)) {
    out.entry_scope = names_of(l->names);
    legacy = true;
  } else if (const auto* n = std::get_if<SubqueryImport::Named>(&call.import.kind)) {
    out.entry_scope = names_of(n->names);
    keeps = true;
  } else if (std::holds_alternative<SubqueryImport::All>(call.import.kind)) {
    out.entry_scope = scope;
    keeps = true;
  }
  if (keeps) out.kept_scope = out.entry_scope;
  out.imports = keeps;
  // Starting from the caller's set makes skips add up inwards: a pass barred in one body stays
  // barred in the bodies nested in it.
  out.skip_passes = context.skip_passes;
  if (legacy && has_union_clause(*call.body)) out.skip_passes.emplace("fold_pass_through_with");
  const std::vector<std::string> imported(out.entry_scope.begin(), out.entry_scope.end());
  std::vector<std::string> rebound;
  query_references_names(*call.body, imported, true, rebound);
  if (!rebound.empty()) {
    const NameSet& fusions = aggregate_fusion_pass_names();
    out.skip_passes.insert(fusions.begin(), fusions.end());
  }
  return out;
}

namespace {

void optimize_nested_queries_here(CypherQuery& query, const OptimizerContext& context) {
  NameSet scope = context.outer_scope;
  for (Clause& clause : query.clauses) {
    if (auto* u = clause.as<Clause::Union>()) {
      run_optimizer_passes(*u->clause.query, context);
    } else if (auto* call = clause.as<Clause::CallSubquery>()) {
      const SubqueryPassContext body = subquery_pass_context(*call, scope, context);
      // The context refers to the sets in `body` instead of copying them, so `body` must live
      // until the run returns.
      const OptimizerContext body_context{context.graph,    context.parameters, body.skip_passes,
                                          body.entry_scope, body.kept_scope,    true,
                                          body.imports};
      run_optimizer_passes(*call->body, body_context);
    }
    update_scope_after_clause(scope, clause);
    // Puts back any kept name the scope update dropped, so a later CALL (*) still imports it.
    scope.insert(context.import_scope.begin(), context.import_scope.end());
  }
}

}  // namespace

void optimize_nested_queries(CypherQuery& query, const OptimizerContext& context) {
  // Each nested body runs the whole pass table again: on a fresh stack segment once the thread's
  // stack runs low, so the depth the parser allows fits any thread.
  maybe_grow([&] { optimize_nested_queries_here(query, context); });
}

}  // namespace tarnel::engine::cypher
