/*
 * Recognises a RETURN, ORDER BY, LIMIT run sorted by one scoring call, and removes it in a
 * separate step. Matching only reads the clauses and copies what it needs, so a caller can still
 * refuse the run on tests of its own with the query unchanged. Taking shrinks the list by three,
 * and the caller puts its fused clause at the same index.
 */
#include "engine/graph/cypher/optimizer/fusion/topk/scored_order_limit.h"

#include <utility>

#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool is_call_of(const Expression& e, std::string_view name) {
  const auto* call = e.as<Expression::FunctionCall>();
  return call != nullptr && call->name == name;
}

}  // namespace

std::optional<ScoredOrderLimit> match_scored_order_limit(const std::vector<Clause>& clauses,
                                                         std::size_t index,
                                                         std::string_view function_name) {
  if (index + 2 >= clauses.size()) return std::nullopt;
  const auto* ret = clauses[index].as<Clause::Return>();
  const auto* order = clauses[index + 1].as<Clause::OrderBy>();
  const auto* limit = clauses[index + 2].as<Clause::Limit>();
  if (ret == nullptr || order == nullptr || limit == nullptr) return std::nullopt;
  if (ret->clause.distinct) return std::nullopt;
  // An aggregate folds many rows into one, so the best scored input rows would not be the output
  // rows.
  for (const ReturnItem& item : ret->clause.items) {
    if (expression_contains_aggregate(item.expression)) return std::nullopt;
  }
  if (order->clause.items.size() != 1) return std::nullopt;
  const OrderItem& key = order->clause.items.front();
  ScoredOrderLimit out;
  // A key that is the call itself is taken first, and score_item_index stays empty even if a
  // RETURN item holds the same call.
  if (is_call_of(key.expression, function_name)) {
    out.score_call = key.expression;
  } else {
    const std::string text = fusion_key_text(key.expression);
    const auto& items = ret->clause.items;
    std::size_t i = 0;
    // Both tests must hold for the same item: it is the scoring call and its column text is the
    // key's text. A key naming some other item runs to the end and is refused.
    while (i < items.size() && !(is_call_of(items[i].expression, function_name) &&
                                 return_item_column_text(items[i]) == text)) {
      ++i;
    }
    if (i == items.size()) return std::nullopt;
    out.score_call = items[i].expression;
    out.score_item_index = i;
  }
  const auto* literal = limit->clause.count.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64 ||
      literal->value.as_int64() <= 0) {
    return std::nullopt;
  }
  out.limit = literal->value.as_int64();
  out.descending = !key.ascending;
  // A written NULLS decides; otherwise the direction does, so a plain DESC gives false and a plain
  // ascending key gives true.
  out.nulls_last = key.nulls ? *key.nulls == NullsOrder::Last : key.ascending;
  return out;
}

std::optional<ReturnClause> take_scored_return(std::vector<Clause>& clauses, std::size_t index) {
  if (index + 2 >= clauses.size()) return std::nullopt;
  auto* ret = clauses[index].as<Clause::Return>();
  if (ret == nullptr) return std::nullopt;
  ReturnClause taken = std::move(ret->clause);
  const auto at = clauses.begin() + static_cast<std::ptrdiff_t>(index);
  clauses.erase(at, at + 3);
  return taken;
}

}  // namespace tarnel::engine::cypher
