/*
 * Evaluates sort keys row by row and hands each row, with its keys and arrival number, to a
 * bounded selector that is sorted once the input ends. The column names are read from the input up
 * front and attached to the new stream at the end, since the selector carries only rows. Nothing
 * is returned to the caller before the whole input has been read.
 */
#include "engine/graph/cypher/exec/projection/order_by_limit_stream.h"

#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/projection/top_k_selector.h"

namespace tarnel::engine::cypher {

Result<RowStream, EngineError> order_by_limit_stream(const CypherExecutor& executor,
                                                     RowStream input,
                                                     std::span<const OrderItem> items,
                                                     std::uint64_t k) {
  std::vector<std::string> columns = input.columns();
  if (k == 0) {
    while (std::optional<StreamItem> item = input.next()) {
      if (!*item) return std::unexpected(std::move(*item).error());
    }
    return row_stream_from_vec({}, std::move(columns));
  }

  std::vector<Expression> keys;
  keys.reserve(items.size());
  for (const OrderItem& item : items) {
    keys.push_back(fold_constant_subexpressions(executor, item.expression));
  }
  TopKSelector<ResultRow> selector(sort_key_flags(items), k);
  // One buffer serves every row: each slot is overwritten before the push, so no key is left over
  // from the previous row.
  std::vector<Value> row_keys(keys.size());
  std::uint64_t seq = 0;
  while (std::optional<StreamItem> item = input.next()) {
    if (!*item) return std::unexpected(std::move(*item).error());
    ResultRow& row = **item;
    for (std::size_t j = 0; j < keys.size(); ++j) {
      auto value = evaluate_expression(executor, keys[j], row);
      row_keys[j] = value ? std::move(*value) : Value::null();
    }
    // The row is moved away here, so its keys must be evaluated first.
    top_k_heap_push(selector, row_keys, seq++, std::move(row));
  }

  std::vector<KeyedRow<ResultRow>> kept = sort_keyed_rows(std::move(selector));
  std::vector<ResultRow> rows;
  rows.reserve(kept.size());
  for (KeyedRow<ResultRow>& entry : kept) rows.push_back(std::move(entry.payload));
  return row_stream_from_vec(std::move(rows), std::move(columns));
}

}  // namespace tarnel::engine::cypher
