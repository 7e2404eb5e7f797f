/*
 * Copies the n of a literal LIMIT onto the grouping RETURN or WITH directly before it, and leaves
 * the LIMIT in place. DISTINCT, HAVING or a WHERE on the WITH rules the hint out, because each
 * could drop rows after grouping and leave fewer than n.
 */
#include <algorithm>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"
#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Grouped: at least one aggregating item and at least one key.
bool grouped(const std::vector<ReturnItem>& items) {
  const auto aggregates = [](const ReturnItem& item) {
    return expression_contains_aggregate(item.expression);
  };
  return std::any_of(items.begin(), items.end(), aggregates) &&
         !std::all_of(items.begin(), items.end(), aggregates);
}

}  // namespace

void push_limit_into_aggregate(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 1; i < clauses.size(); ++i) {
    const std::optional<std::uint64_t> n = literal_positive_limit(clauses[i]);
    if (!n) continue;
    // Only the adjacent clause counts: with an ORDER BY between, the first n groups made need not
    // be the first n in order.
    if (auto* ret = clauses[i - 1].as<Clause::Return>()) {
      ReturnClause& r = ret->clause;
      if (!r.distinct && !r.having && grouped(r.items)) r.group_limit_hint = *n;
    } else if (auto* with = clauses[i - 1].as<Clause::With>()) {
      WithClause& w = with->clause;
      if (!w.distinct && !w.where_clause && grouped(w.items)) w.group_limit_hint = *n;
    }
  }
}

}  // namespace tarnel::engine::cypher
