/*
 * Decides, without side effects, when rows past a limit may go unbuilt: one test looks at the
 * RETURN's place in the query and the run's options, the other at whether its items could fail on
 * a row.
 */
#include "engine/graph/cypher/exec/kept_rows.h"

#include <algorithm>

#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

bool closing_return_keeps(const CypherQuery& query, const PipelineOptions& options,
                          std::size_t index) {
  // Comparing index + 1 with the size keeps the access below in range and does not wrap on an
  // empty query.
  if (options.kept_rows == nullptr || options.imported != nullptr || options.subquery != nullptr ||
      query.profile || index + 1 != query.clauses.size()) {
    return false;
  }
  const auto* ret = query.clauses[index].as<Clause::Return>();
  return ret != nullptr && projects_row_by_row(ret->clause);
}

// After MATCH (a)-[r]->(b), the items a.name, r and 1 pass; a.age + 1 does not, as arithmetic may
// fail on a row.
bool return_reads_match_safely(const MatchClause& match, const ReturnClause& ret) {
  NameSet entities;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node(); node != nullptr && node->variable) {
        entities.insert(*node->variable);
      } else if (const EdgePattern* edge = element.edge();
                 edge != nullptr && edge->variable && !edge->var_length) {
        // A variable-length relationship stays out of the set: with [r*1..3], r still passes as a
        // plain variable but r.x does not.
        entities.insert(*edge->variable);
      }
    }
  }
  return std::all_of(ret.items.begin(), ret.items.end(), [&](const ReturnItem& item) {
    const Expression& e = item.expression;
    if (e.is<Expression::Star>() || e.is<Expression::Variable>() || e.is<Expression::Literal>()) {
      return true;
    }
    const auto* access = e.as<Expression::PropertyAccess>();
    return access != nullptr && entities.contains(access->variable);
  });
}

}  // namespace tarnel::engine::cypher
