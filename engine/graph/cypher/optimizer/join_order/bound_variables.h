#pragma once
// The variables bound before each MATCH, as the start-cost reorderings see them: walking from the
// front, a MATCH or OPTIONAL MATCH first binds its anchored variables, is then visited, and then
// binds the variables of its node elements. Other clauses bind nothing here (a start cost only
// prefers nodes the matcher can look up instead of scanning).

#include <string>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

// Calls `visit(clause, bound)` for every MATCH and OPTIONAL MATCH of `query`, in order.
template <class Visit>
void for_each_match_with_bound_variables(CypherQuery& query, Visit&& visit) {
  NameSet bound;
  for (Clause& clause : query.clauses) {
    MatchClause* match = nullptr;
    if (auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr) continue;
    for (const auto& anchor : match->node_anchors) bound.insert(anchor.first);
    visit(clause, static_cast<const NameSet&>(bound));
    for (const Pattern& pattern : match->patterns) {
      for (const PatternElement& element : pattern.elements) {
        if (const NodePattern* node = element.node(); node != nullptr && node->variable) {
          bound.insert(*node->variable);
        }
      }
    }
  }
}

}  // namespace tarnel::engine::cypher
