/*
 * Moves a final RETURN in front of the sort and paging that follow a WITH, and drops the WITH by
 * substituting its aliases. The new tail is built and rewritten as a copy, so the query changes
 * only when the alias map and the rewriting both succeed.
 */
#include "engine/graph/cypher/optimizer/with_boundary/hoist_terminal_return.h"

#include <utility>

#include "engine/graph/cypher/optimizer/with_boundary/fold_aliasing_with.h"
#include "engine/graph/cypher/optimizer/with_boundary/with_alias_map.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// DISTINCT, aggregates and window items would see the rows before LIMIT instead of those it kept,
// so a RETURN with one of them cannot change places with the paging.
bool is_plain_return(const ReturnClause& ret) {
  if (ret.distinct || ret.having) return false;
  for (const ReturnItem& item : ret.items) {
    if (expression_contains_aggregate(item.expression)) return false;
    if (item.expression.is<Expression::WindowFunction>()) return false;
  }
  return true;
}

}  // namespace

void hoist_terminal_return_over_with_top_k(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  const std::optional<std::size_t> at = first_clean_with(clauses);
  if (!at) return;
  const std::size_t i = *at;
  std::size_t r = 0;
  while (i + 1 + r < clauses.size()) {
    const Clause& c = clauses[i + 1 + r];
    if (!c.is<Clause::OrderBy>() && !c.is<Clause::Skip>() && !c.is<Clause::Limit>()) break;
    ++r;
  }
  // For MATCH, WITH, ORDER BY, LIMIT, RETURN, i = 1 and r = 2 give 1 + 1 + 2 + 1 = 5, the list
  // size: exactly one clause follows the paging.
  if (r == 0 || i + 1 + r + 1 != clauses.size()) return;
  const auto* ret = clauses.back().as<Clause::Return>();
  if (ret == nullptr || !is_plain_return(ret->clause)) return;
  const auto map = build_with_alias_map(clauses, i, with_folding_allows_count(context.graph));
  if (!map) return;
  std::vector<Clause> tail;
  tail.reserve(r + 1);
  tail.push_back(clauses.back());
  for (std::size_t k = 0; k < r; ++k) tail.push_back(clauses[i + 1 + k]);
  auto rewritten = rewrite_tail_clauses(tail, *map);
  if (!rewritten) return;
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i), clauses.end());
  for (Clause& c : *rewritten) clauses.push_back(std::move(c));
}

}  // namespace tarnel::engine::cypher
