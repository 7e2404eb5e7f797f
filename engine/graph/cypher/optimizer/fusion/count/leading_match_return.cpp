/*
 * Recognises the MATCH and RETURN pair at the head of a query and swaps it for one clause. The
 * result of leading_match_return points into the query, so a caller must finish building its fused
 * clause before it calls replace_leading_match_return.
 */
#include "engine/graph/cypher/optimizer/fusion/count/leading_match_return.h"

#include <utility>

namespace tarnel::engine::cypher {

std::optional<LeadingMatchReturn> leading_match_return(const CypherQuery& query) {
  if (query.clauses.size() < 2) return std::nullopt;
  const auto* match = query.clauses[0].as<Clause::Match>();
  const auto* ret = query.clauses[1].as<Clause::Return>();
  if (match == nullptr || ret == nullptr) return std::nullopt;
  if (ret->clause.distinct || ret->clause.having) return std::nullopt;
  const MatchClause& m = match->clause;
  if (m.patterns.size() != 1 || !m.path_assignments.empty() || m.where_clause ||
      !m.node_anchors.empty()) {
    return std::nullopt;
  }
  return LeadingMatchReturn{&m.patterns.front(), &ret->clause};
}

void replace_leading_match_return(CypherQuery& query, Clause fused) {
  // Clause 1 goes first, then the fused clause takes slot 0; later clauses move up by one and keep
  // their order.
  query.clauses.erase(query.clauses.begin() + 1);
  query.clauses.front() = std::move(fused);
}

}  // namespace tarnel::engine::cypher
