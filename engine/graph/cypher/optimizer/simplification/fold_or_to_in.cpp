/*
 * Passes the predicate of each WHERE and FILTER clause, and of a WHERE held inside a MATCH or
 * OPTIONAL MATCH, through rewrite_or_to_in and stores the result in its place.
 */
#include "engine/graph/cypher/optimizer/simplification/or_to_in.h"
#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"

namespace tarnel::engine::cypher {

void fold_or_to_in(CypherQuery& query, const OptimizerContext&) {
  for (Clause& clause : query.clauses) {
    WhereClause* where = nullptr;
    if (auto* w = clause.as<Clause::Where>()) where = &w->clause;
    if (auto* f = clause.as<Clause::Filter>()) where = &f->clause;
    if (auto* m = clause.as<Clause::Match>(); m && m->clause.where_clause) {
      where = &*m->clause.where_clause;
    }
    if (auto* m = clause.as<Clause::OptionalMatch>(); m && m->clause.where_clause) {
      where = &*m->clause.where_clause;
    }
    // The pointer is still null for other clauses and for a MATCH without its own WHERE.
    if (where != nullptr) where->predicate = rewrite_or_to_in(where->predicate);
  }
}

}  // namespace tarnel::engine::cypher
