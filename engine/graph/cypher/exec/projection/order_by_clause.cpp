/*
 * Orders and trims row sets for ORDER BY, SKIP and LIMIT. Sorting folds the key expressions once,
 * evaluates them into one key list per row, sorts positions instead of rows, and then moves each
 * row to its place. When only the leading rows matter, a selection on the first key narrows the
 * set of rows that need their other keys and a full sort. Key lists, rows and positions share the
 * same indexes, so the rows must stay in input order until the final move.
 */
#include "engine/graph/cypher/exec/projection/order_by_clause.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/parallel_rows.h"
#include "engine/graph/cypher/exec/projection/order_by_keys.h"

namespace tarnel::engine::cypher {

namespace {

constexpr std::size_t kParallelOrderRows = 5000;

// The count of SKIP or LIMIT: a non-negative Int64 evaluated against an empty row.
Result<std::uint64_t, EngineError> row_count(const CypherExecutor& executor,
                                             const Expression& count, const char* refusal) {
  // Evaluation needs a row, and an empty one gives the count no bindings to read.
  static const ResultRow kEmptyRow;
  TARNEL_TRY(Value value, evaluate_expression(executor, count, kEmptyRow));
  // The sign is tested before the cast to unsigned, which would turn -1 into a huge count. Zero
  // passes.
  if (value.kind() != ValueKind::Int64 || value.as_int64() < 0) {
    return std::unexpected(EngineError::execution(refusal));
  }
  return static_cast<std::uint64_t>(value.as_int64());
}

// The ORDER BY's keys with their constant parts folded once for all rows.
std::vector<Expression> folded_sort_keys(const CypherExecutor& executor,
                                         const OrderByClause& clause) {
  std::vector<Expression> keys;
  keys.reserve(clause.items.size());
  for (const OrderItem& item : clause.items) {
    keys.push_back(fold_constant_subexpressions(executor, item.expression));
  }
  return keys;
}

// Every row's values of `keys`, on the query pool when the rows are many.
Result<std::vector<std::vector<Value>>, EngineError> rows_sort_keys(
    const CypherExecutor& executor, std::span<const Expression> keys,
    std::vector<ResultRow>& rows) {
  if (parallel_rows_allowed(executor, rows.size(), kParallelOrderRows)) {
    auto evaluated =
        par_map_rows(executor, std::span<ResultRow>(rows), CheckRule::Every4096th,
                     [&](const ResultRow& row) -> Result<std::vector<Value>, std::string> {
                       // `evaluate_sort_keys` turns failures into Null and returns no error, so an
                       // error from the region comes from a stop condition or an escaped
                       // exception.
                       return evaluate_sort_keys(executor, keys, row);
                     });
    if (!evaluated) return std::unexpected(EngineError::execution(std::move(evaluated).error()));
    return std::move(*evaluated);
  }
  std::vector<std::vector<Value>> row_keys;
  row_keys.reserve(rows.size());
  for (const ResultRow& row : rows) row_keys.push_back(evaluate_sort_keys(executor, keys, row));
  return row_keys;
}

}  // namespace

std::vector<Value> evaluate_sort_keys(const CypherExecutor& executor,
                                      std::span<const Expression> keys, const ResultRow& row) {
  std::vector<Value> values;
  values.reserve(keys.size());
  for (const Expression& key : keys) {
    auto value = evaluate_expression(executor, key, row);
    // A failed key still takes its slot, because the comparison matches keys to flags by position.
    values.push_back(value ? std::move(*value) : Value::null());
  }
  return values;
}

Result<RowSet, EngineError> execute_order_by(const CypherExecutor& executor,
                                             const OrderByClause& clause, RowSet input) {
  if (auto stop = check_deadline_or_cancel(executor, 0))
    return std::unexpected(EngineError::execution(*stop));
  const std::vector<Expression> keys = folded_sort_keys(executor, clause);
  const std::vector<SortKeyFlags> flags = sort_key_flags(clause.items);

  std::vector<ResultRow>& rows = input.rows;
  TARNEL_TRY(std::vector<std::vector<Value>> row_keys, rows_sort_keys(executor, keys, rows));

  std::vector<std::size_t> order = stable_order_by_keys(row_keys, flags);
  std::vector<ResultRow> sorted;
  sorted.reserve(rows.size());
  // `order` holds each position once, so no row is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
  input.rows = std::move(sorted);
  return input;
}

Result<RowSet, EngineError> execute_order_by_leading(const CypherExecutor& executor,
                                                     const OrderByClause& clause, RowSet input,
                                                     std::uint64_t leading) {
  std::vector<ResultRow>& rows = input.rows;
  // Zero must leave here because `leading - 1` below would wrap around. With `leading` at or above
  // the row count every row needs its full place, and with a single key there are no further keys
  // to save.
  if (leading == 0 || leading >= rows.size() || clause.items.size() < 2) {
    return execute_order_by(executor, clause, std::move(input));
  }
  if (auto stop = check_deadline_or_cancel(executor, 0))
    return std::unexpected(EngineError::execution(*stop));
  const std::vector<Expression> keys = folded_sort_keys(executor, clause);
  const std::vector<SortKeyFlags> flags = sort_key_flags(clause.items);
  const std::span<const Expression> first_key = std::span<const Expression>(keys).first(1);
  const std::span<const SortKeyFlags> first_flag = std::span<const SortKeyFlags>(flags).first(1);

  TARNEL_TRY(std::vector<std::vector<Value>> row_keys, rows_sort_keys(executor, first_key, rows));

  // The first key of the `leading`-th row in the full order; a row whose first key sorts after it
  // has at least `leading` rows before it.
  std::vector<std::size_t> positions(rows.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  const auto nth = positions.begin() + static_cast<std::ptrdiff_t>(leading - 1);
  // Selection finds the bound without sorting everything. With `leading` 2 and ascending first
  // keys 5, 1, 3, 3, the element at index 1 has key 3, which becomes the bound.
  std::nth_element(positions.begin(), nth, positions.end(), [&](std::size_t a, std::size_t b) {
    return order_by_keys_cmp(row_keys[a], row_keys[b], first_flag) < 0;
  });
  const std::vector<Value> bound = row_keys[*nth];

  std::vector<std::size_t> candidates;
  std::vector<std::size_t> rest;
  // Ties with the bound must stay candidates, since later keys decide between them. For keys 5, 1,
  // 3, 3 and bound 3, positions 1, 2 and 3 are candidates and position 0 goes to `rest`. Scanning
  // upwards keeps the candidates in input order, so the stable sort below breaks full ties as a
  // sort of all rows would.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    (order_by_keys_cmp(row_keys[i], bound, first_flag) <= 0 ? candidates : rest).push_back(i);
  }
  std::vector<std::vector<Value>> candidate_keys;
  candidate_keys.reserve(candidates.size());
  const std::span<const Expression> other_keys = std::span<const Expression>(keys).subspan(1);
  for (std::size_t i : candidates) {
    // The first key is already known, so it is moved in and only the others are evaluated. It must
    // stay in front to line up with `flags`. The keys in `row_keys` are not compared again after
    // this.
    std::vector<Value> full = std::move(row_keys[i]);
    for (Value& value : evaluate_sort_keys(executor, other_keys, rows[i])) {
      full.push_back(std::move(value));
    }
    candidate_keys.push_back(std::move(full));
  }

  const std::vector<std::size_t> order = stable_order_by_keys(candidate_keys, flags);
  std::vector<ResultRow> sorted;
  sorted.reserve(rows.size());
  // `order` indexes the candidates, not the rows, so each position is translated through
  // `candidates`.
  for (std::size_t c : order) sorted.push_back(std::move(rows[candidates[c]]));
  for (std::size_t i : rest) sorted.push_back(std::move(rows[i]));
  input.rows = std::move(sorted);
  return input;
}

Result<RowSet, EngineError> execute_skip(const CypherExecutor& executor, const SkipClause& clause,
                                         RowSet input) {
  TARNEL_TRY(std::uint64_t n, row_count(executor, clause.count, kSkipCountText));
  std::vector<ResultRow>& rows = input.rows;
  // Comparing first keeps the iterator offset inside the vector and the cast to a signed type in
  // range.
  if (n >= rows.size()) {
    rows.clear();
  } else {
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return input;
}

Result<RowSet, EngineError> execute_limit(const CypherExecutor& executor, const LimitClause& clause,
                                          RowSet input) {
  TARNEL_TRY(std::uint64_t n, row_count(executor, clause.count, kLimitCountText));
  // Resizes only downwards, so no blank rows are added when the count exceeds the rows.
  if (n < input.rows.size()) input.rows.resize(static_cast<std::size_t>(n));
  return input;
}

}  // namespace tarnel::engine::cypher
