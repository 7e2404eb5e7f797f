/*
 * Swaps a WITH and the clauses behind it for a tail rewritten through the alias map of
 * with_alias_map.h. The checks and the rewriting work on copies, and the clause list is changed
 * only after the last of them has succeeded, so an early exit leaves the query whole.
 */
#include "engine/graph/cypher/optimizer/with_boundary/fold_aliasing_with.h"

#include <utility>

#include "engine/graph/cypher/optimizer/with_boundary/with_alias_map.h"

namespace tarnel::engine::cypher {

std::optional<std::size_t> first_clean_with(const std::vector<Clause>& clauses) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const auto* with = clauses[i].as<Clause::With>();
    if (with != nullptr && is_clean_with(with->clause)) return i;
  }
  return std::nullopt;
}

void fold_aliasing_with(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  const std::optional<std::size_t> at = first_clean_with(clauses);
  if (!at) return;
  const std::size_t i = *at;
  if (i + 1 >= clauses.size() || !clauses[i + 1].is<Clause::Return>()) return;
  // A RETURN that ends the query passes too, since the loop then has nothing to check.
  for (std::size_t j = i + 2; j < clauses.size(); ++j) {
    const Clause& c = clauses[j];
    if (!c.is<Clause::OrderBy>() && !c.is<Clause::Skip>() && !c.is<Clause::Limit>()) return;
  }
  const auto map = build_with_alias_map(clauses, i, with_folding_allows_count(context.graph));
  if (!map) return;
  const std::vector<Clause> tail(clauses.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                 clauses.end());
  auto rewritten = rewrite_tail_clauses(tail, *map);
  if (!rewritten) return;
  // The WITH itself goes as well: for MATCH, WITH, RETURN, LIMIT with i = 1, only MATCH stays
  // before the rewritten tail is appended.
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i), clauses.end());
  for (Clause& c : *rewritten) clauses.push_back(std::move(c));
}

}  // namespace tarnel::engine::cypher
