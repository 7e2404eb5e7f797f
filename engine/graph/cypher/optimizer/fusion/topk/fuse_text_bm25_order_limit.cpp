/*
 * Swaps a RETURN ordered by a text_bm25 call and cut by a LIMIT for one FusedTextBm25TopK at the
 * same index. The match copies the score call and limit out first, then the RETURN is taken and
 * the fused clause inserted.
 */
#include <optional>
#include <utility>

#include "engine/graph/cypher/optimizer/fusion/topk/scored_order_limit.h"
#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"
#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"

namespace tarnel::engine::cypher {

void fuse_text_bm25_order_limit(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    std::optional<ScoredOrderLimit> scored = match_scored_order_limit(clauses, i, "text_bm25");
    if (!scored) continue;
    const ReturnClause& written = clauses[i].as<Clause::Return>()->clause;
    if (written.having) continue;
    std::optional<std::vector<FusedSortKey>> keys =
        resolve_sort_keys(clauses[i + 1].as<Clause::OrderBy>()->clause.items, written.items);
    if (!keys) continue;
    // The keys must exist by now: this call erases all three clauses, and written refers into the
    // first of them.
    std::optional<ReturnClause> ret = take_scored_return(clauses, i);
    if (!ret) continue;
    // A score that stands only in the ORDER BY has no item index, so kScoreIsOrderExpression marks
    // it.
    Clause::FusedTextBm25TopK fused{
        std::move(*ret), scored->score_item_index.value_or(kScoreIsOrderExpression),
        std::move(scored->score_call), std::move(*keys), static_cast<std::uint64_t>(scored->limit)};
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(i), Clause(std::move(fused)));
  }
}

}  // namespace tarnel::engine::cypher
