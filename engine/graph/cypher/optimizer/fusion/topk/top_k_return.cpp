#include "engine/graph/cypher/optimizer/fusion/topk/top_k_return.h"

#include <algorithm>

#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {

bool return_maps_rows_one_to_one(const ReturnClause& ret) {
  if (ret.distinct || ret.having) return false;
  // A window item's value depends on every row of its window, so it cannot be computed for the
  // n best rows alone.
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return expression_contains_aggregate(item.expression) ||
           item.expression.is<Expression::WindowFunction>();
  });
}

}  // namespace tarnel::engine::cypher
