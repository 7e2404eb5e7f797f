#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"
#include "engine/graph/cypher/optimizer/fusion/topk/top_k_return.h"
#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"
#include "engine/graph/cypher/optimizer/pushdown/literal_limit.h"
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"

namespace tarnel::engine::cypher {
namespace {

bool one_node_pattern(const MatchClause& match) {
  return match.patterns.size() == 1 && match.path_assignments.empty() &&
         match.patterns.front().elements.size() == 1 &&
         match.patterns.front().elements.front().node() != nullptr;
}

// Items the scan evaluates for the winners alone: no call at the top (a retrieval score, say, is
// left to the other fusions) and no *.
bool plain_items(const ReturnClause& ret) {
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return item.expression.is<Expression::FunctionCall>() || item.expression.is<Expression::Star>();
  });
}

}  // namespace

bool is_retrieval_sort_key(const std::vector<FusedSortKey>& keys) {
  return std::any_of(keys.begin(), keys.end(), [](const FusedSortKey& key) {
    const auto* call = key.expression.as<Expression::FunctionCall>();
    if (call == nullptr) return false;
    const std::string_view name = call->name;
    return name == "text_bm25" || name == "text_score" || name == "vector_score";
  });
}

// Only the start of the query: MATCH [WHERE] RETURN ORDER BY LIMIT from clause 0.
void fuse_node_scan_top_k(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 4 || !clauses[0].is<Clause::Match>()) return;
  const bool with_where = clauses.size() >= 5 && clauses[1].is<Clause::Where>() &&
                          clauses[2].is<Clause::Return>() && clauses[3].is<Clause::OrderBy>() &&
                          clauses[4].is<Clause::Limit>();
  const bool without_where = !with_where && clauses[1].is<Clause::Return>() &&
                             clauses[2].is<Clause::OrderBy>() && clauses[3].is<Clause::Limit>();
  if (!with_where && !without_where) return;
  const std::size_t ret_at = with_where ? 2 : 1;

  const MatchClause& match = clauses[0].as<Clause::Match>()->clause;
  if (!one_node_pattern(match)) return;
  const ReturnClause& ret = clauses[ret_at].as<Clause::Return>()->clause;
  if (!return_maps_rows_one_to_one(ret) || !plain_items(ret)) return;
  std::optional<std::vector<FusedSortKey>> keys =
      resolve_sort_keys(clauses[ret_at + 1].as<Clause::OrderBy>()->clause.items, ret.items);
  if (!keys) return;
  if (without_where && is_retrieval_sort_key(*keys)) return;
  const std::optional<std::uint64_t> limit = literal_positive_limit(clauses[ret_at + 2]);
  if (!limit) return;

  std::optional<Predicate> where;
  if (with_where) {
    Predicate& predicate = clauses[1].as<Clause::Where>()->clause.predicate;
    if (!where_restates_pattern(predicate, match.patterns, context.parameters)) {
      where = std::move(predicate);
    }
  }
  Clause::FusedNodeScanTopK fused{
      std::move(clauses[0].as<Clause::Match>()->clause), std::move(where),
      std::move(clauses[ret_at].as<Clause::Return>()->clause), std::move(*keys), *limit};
  clauses.erase(clauses.begin() + 1, clauses.begin() + static_cast<std::ptrdiff_t>(ret_at + 3));
  clauses.front() = std::move(fused);
}

}  // namespace tarnel::engine::cypher
