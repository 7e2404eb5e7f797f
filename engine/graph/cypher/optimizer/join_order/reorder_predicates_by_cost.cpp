/*
 * Applies the cost reordering to the condition of each WHERE, whether it stands alone or belongs
 * to a MATCH or OPTIONAL MATCH.
 */
#include "engine/graph/cypher/optimizer/join_order/predicate_cost.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"

namespace tarnel::engine::cypher {

// FILTER clauses keep their written order.
void reorder_predicates_by_cost(CypherQuery& query, const OptimizerContext&) {
  for (Clause& clause : query.clauses) {
    WhereClause* where = nullptr;
    if (auto* w = clause.as<Clause::Where>()) where = &w->clause;
    if (auto* m = clause.as<Clause::Match>(); m && m->clause.where_clause) {
      where = &*m->clause.where_clause;
    }
    if (auto* m = clause.as<Clause::OptionalMatch>(); m && m->clause.where_clause) {
      where = &*m->clause.where_clause;
    }
    // The predicate is moved out and the reordered tree moved back; where stays null for a clause
    // without a condition.
    if (where != nullptr) where->predicate = reorder_predicate_by_cost(std::move(where->predicate));
  }
}

}  // namespace tarnel::engine::cypher
