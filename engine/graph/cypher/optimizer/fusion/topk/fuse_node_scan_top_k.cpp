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

// The count of a SKIP written as a non-negative integer literal.
std::optional<std::uint64_t> literal_skip(const Clause& clause) {
  const auto* skip = clause.as<Clause::Skip>();
  if (skip == nullptr) return std::nullopt;
  const auto* literal = skip->clause.count.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t n = literal->value.as_int64();
  if (n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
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

// Only the start of the query: MATCH [WHERE] RETURN ORDER BY [SKIP] LIMIT from clause 0. With a
// literal SKIP the scan keeps the first skip + limit rows and the SKIP and LIMIT stay after it.
void fuse_node_scan_top_k(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 4 || !clauses[0].is<Clause::Match>()) return;
  const std::size_t ret_at = clauses[1].is<Clause::Where>() ? 2 : 1;
  if (clauses.size() < ret_at + 3 || !clauses[ret_at].is<Clause::Return>() ||
      !clauses[ret_at + 1].is<Clause::OrderBy>()) {
    return;
  }
  const bool with_where = ret_at == 2;
  const bool without_where = !with_where;
  std::optional<std::uint64_t> skip;
  std::size_t limit_at = ret_at + 2;
  if (clauses[limit_at].is<Clause::Skip>()) {
    skip = literal_skip(clauses[limit_at]);
    if (!skip || clauses.size() < ret_at + 4) return;
    ++limit_at;
  }
  if (!clauses[limit_at].is<Clause::Limit>()) return;

  const MatchClause& match = clauses[0].as<Clause::Match>()->clause;
  if (!one_node_pattern(match)) return;
  const ReturnClause& ret = clauses[ret_at].as<Clause::Return>()->clause;
  if (!return_maps_rows_one_to_one(ret) || !plain_items(ret)) return;
  std::optional<std::vector<FusedSortKey>> keys =
      resolve_sort_keys(clauses[ret_at + 1].as<Clause::OrderBy>()->clause.items, ret.items);
  if (!keys) return;
  if (without_where && is_retrieval_sort_key(*keys)) return;
  const std::optional<std::uint64_t> limit = literal_positive_limit(clauses[limit_at]);
  if (!limit) return;
  constexpr std::uint64_t kMaxKept = std::uint64_t{1} << 32;
  if (skip && (*skip >= kMaxKept || *limit >= kMaxKept)) return;
  const std::uint64_t kept = *limit + skip.value_or(0);

  std::optional<Predicate> where;
  if (with_where) {
    Predicate& predicate = clauses[1].as<Clause::Where>()->clause.predicate;
    if (!where_restates_pattern(predicate, match.patterns, context.parameters)) {
      where = std::move(predicate);
    }
  }
  Clause::FusedNodeScanTopK fused{
      std::move(clauses[0].as<Clause::Match>()->clause), std::move(where),
      std::move(clauses[ret_at].as<Clause::Return>()->clause), std::move(*keys), kept};
  // Without a SKIP the LIMIT is the scan's; with one both stay to cut the kept rows.
  const std::size_t erase_end = skip ? ret_at + 2 : ret_at + 3;
  clauses.erase(clauses.begin() + 1, clauses.begin() + static_cast<std::ptrdiff_t>(erase_end));
  clauses.front() = std::move(fused);
}

}  // namespace tarnel::engine::cypher
