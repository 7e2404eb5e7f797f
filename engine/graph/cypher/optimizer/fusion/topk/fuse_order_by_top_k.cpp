/*
 * Replaces a RETURN, ORDER BY, LIMIT run with one FusedOrderByTopK in the RETURN's place, wherever
 * it stands in the clause list. The shape, the sort keys and the limit are all checked before
 * anything is moved, so a refused run stays as written and the loop tries the next clause.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"
#include "engine/graph/cypher/optimizer/fusion/topk/top_k_return.h"
#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"
#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"

namespace tarnel::engine::cypher {
namespace {

bool projects_each_row(const ReturnClause& ret) {
  if (!return_maps_rows_one_to_one(ret)) return false;
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return item.expression.is<Expression::WindowFunction>() ||
           item.expression.is<Expression::Star>();
  });
}

}  // namespace

void fuse_order_by_top_k(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  // Written as i + 2 < size because size - 2 would wrap around for a list of fewer than two
  // clauses.
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    auto* ret = clauses[i].as<Clause::Return>();
    const auto* order = clauses[i + 1].as<Clause::OrderBy>();
    if (ret == nullptr || order == nullptr || !clauses[i + 2].is<Clause::Limit>()) continue;
    if (!projects_each_row(ret->clause)) continue;
    std::optional<std::vector<FusedSortKey>> keys =
        resolve_sort_keys(order->clause.items, ret->clause.items);
    if (!keys) continue;
    const std::optional<std::uint64_t> limit = literal_positive_limit(clauses[i + 2]);
    if (!limit) continue;
    Clause::FusedOrderByTopK fused{std::move(ret->clause), std::move(*keys), *limit};
    const auto at = clauses.begin() + static_cast<std::ptrdiff_t>(i);
    // Erasing destroys the ORDER BY that order points to, so the keys are resolved before this.
    // With i = 1, clauses 2 and 3 go and slot 1 takes the fused clause.
    clauses.erase(at + 1, at + 3);
    clauses[i] = std::move(fused);
  }
}

}  // namespace tarnel::engine::cypher
