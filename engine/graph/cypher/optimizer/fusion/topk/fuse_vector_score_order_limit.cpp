#include <optional>
#include <utility>

#include "engine/graph/cypher/optimizer/fusion/topk/scored_order_limit.h"
#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"

namespace tarnel::engine::cypher {

// Only the highest similarities first, with unscored rows first as a descending order puts them,
// is what the vector index answers.
void fuse_vector_score_order_limit(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    std::optional<ScoredOrderLimit> scored = match_scored_order_limit(clauses, i, "vector_score");
    if (!scored || !scored->descending || scored->nulls_last) continue;
    if (clauses[i].as<Clause::Return>()->clause.having) continue;
    std::optional<ReturnClause> ret = take_scored_return(clauses, i);
    if (!ret) continue;
    Clause::FusedVectorScoreTopK fused{
        std::move(*ret), scored->score_item_index.value_or(kScoreIsOrderExpression),
        std::move(scored->score_call), true, static_cast<std::uint64_t>(scored->limit)};
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(i), Clause(std::move(fused)));
  }
}

}  // namespace tarnel::engine::cypher
