/*
 * Projects a RETURN that holds window functions in two passes: the ordinary items are evaluated
 * row by row first, then `number_group` writes the row_number, rank or dense_rank columns into the
 * same rows. The window keys are read from `key_rows`, a separate copy taken between the passes,
 * so numbers written for one group are not seen by the keys of the next. Rows stay in their input
 * order throughout; only lists of row indices are sorted. DISTINCT runs last, over the finished
 * columns.
 */
#include "engine/graph/cypher/exec/projection/window_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/projection/partition_text.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"

namespace tarnel::engine::cypher {

namespace {

// Below this many rows the ordinary items are evaluated one after another on the calling thread;
// from it on they go through `par_map_rows`.
constexpr std::size_t kParallelProjectionRows = 4096;

// The parallel path carries errors as plain text and wraps them as execution errors again
// afterwards. Taking the bare message of an execution error keeps it from being wrapped twice;
// other kinds are formatted in full and come out as execution errors.
std::string message_of(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  return execution != nullptr ? execution->message : fmt_engine_error(error);
}

// The window items computed over one specification.
struct WindowGroup {
  // Points into the clause's items and is not owned, so the clause must outlive the group.
  const Expression::WindowFunction* spec = nullptr;
  std::vector<std::pair<std::string, std::string>> functions;  // (name, column)
};

// A window key that fails to evaluate counts as null instead of failing the clause, unlike an
// ordinary item, whose error is returned.
Value value_or_null(EvalResult result) { return result ? std::move(*result) : Value::null(); }

std::strong_ordering window_order_cmp(const std::vector<Value>& a, const std::vector<Value>& b,
                                      const std::vector<OrderItem>& order_by) {
  for (std::size_t i = 0; i < order_by.size(); ++i) {
    std::strong_ordering c = value_total_cmp(a[i], b[i]);
    // The first key that differs decides. `0 <=> c` turns less into greater and back, which gives
    // the descending order.
    if (c != 0) return order_by[i].ascending ? c : 0 <=> c;
  }
  return std::strong_ordering::equal;
}

// Tells where a run of peers ends. With no ORDER BY both lists are empty and nothing differs, so
// every row of the partition is a peer of the others.
bool keys_differ(const std::vector<Value>& a, const std::vector<Value>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!value_eq(a[i], b[i])) return true;
  }
  return false;
}

Status<EngineError> number_group(const CypherExecutor& executor, const WindowGroup& group,
                                 const std::vector<ResultRow>& key_rows,
                                 std::vector<ResultRow>& rows) {
  const Expression::WindowFunction& spec = *group.spec;
  // Keys are evaluated once per row and stored under the row's own index, so the sort can compare
  // them repeatedly without evaluating again.
  std::vector<std::vector<Value>> keys(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    keys[r].reserve(spec.order_by.size());
    for (const OrderItem& item : spec.order_by) {
      keys[r].push_back(value_or_null(evaluate_expression(executor, item.expression, key_rows[r])));
    }
  }
  std::vector<std::vector<std::size_t>> partitions;
  if (spec.partition_by.empty()) {
    partitions.emplace_back(rows.size());
    std::iota(partitions.front().begin(), partitions.front().end(), std::size_t{0});
  } else {
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Value> values;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      values.clear();
      for (const Expression& e : spec.partition_by) {
        values.push_back(value_or_null(evaluate_expression(executor, e, key_rows[r])));
      }
      // The number of partitions so far is the index a new one will get. If the text is already
      // known, `try_emplace` leaves the old index in place and the row joins that partition, so
      // partitions stand in order of first appearance.
      auto [it, fresh] = index.try_emplace(partition_text(values), partitions.size());
      if (fresh) partitions.emplace_back();
      partitions[it->second].push_back(r);
    }
  }
  for (std::vector<std::size_t>& partition : partitions) {
    // Stability gives rows with equal keys their input order, which makes row_number repeatable
    // among ties.
    std::stable_sort(partition.begin(), partition.end(), [&](std::size_t a, std::size_t b) {
      return window_order_cmp(keys[a], keys[b], spec.order_by) < 0;
    });
    for (const auto& [name, column] : group.functions) {
      if (name != "row_number" && name != "rank" && name != "dense_rank") {
        return std::unexpected(
            EngineError::execution(fmt::format("Unknown window function: {}", name)));
      }
      // For sorted keys 10, 10, 20 row_number gives 1, 2, 3, rank gives 1, 1, 3 and dense_rank
      // gives 1, 1, 2. Rank jumps to the position after a tie, dense_rank adds one to `previous`;
      // both repeat `previous` within a tie. The counting starts anew for each function and
      // partition.
      std::int64_t previous = 0;
      for (std::size_t p = 0; p < partition.size(); ++p) {
        std::int64_t number = 1;
        const bool differs = p > 0 && keys_differ(keys[partition[p]], keys[partition[p - 1]]);
        if (name == "row_number") {
          number = static_cast<std::int64_t>(p) + 1;
        } else if (p > 0) {
          if (name == "rank") {
            number = differs ? static_cast<std::int64_t>(p) + 1 : previous;
          } else {
            number = differs ? previous + 1 : previous;
          }
        }
        previous = number;
        // `partition[p]` leads from the sorted position back to the row, so the number lands on
        // the right row though `rows` itself is not reordered.
        bindings_insert_value(rows[partition[p]].projected, column, Value::int64(number));
      }
    }
  }
  return {};
}

}  // namespace

Result<RowSet, EngineError> evaluate_window(const CypherExecutor& executor,
                                            const ReturnClause& clause, RowSet input) {
  std::vector<std::string> columns = projection_column_names(clause.items);
  std::vector<std::pair<std::string, Expression>> ordinary;
  std::vector<WindowGroup> groups;
  for (std::size_t i = 0; i < clause.items.size(); ++i) {
    const Expression& e = clause.items[i].expression;
    const auto* window = e.as<Expression::WindowFunction>();
    if (window == nullptr) {
      ordinary.emplace_back(columns[i], fold_constant_subexpressions(executor, e));
      continue;
    }
    // Only windows over () share a group; any two others keep their own.
    const bool bare = window->partition_by.empty() && window->order_by.empty();
    // Grouping saves work: row_number() OVER () and rank() OVER () share one pass over keys and
    // partitions.
    auto shared = std::find_if(groups.begin(), groups.end(), [&](const WindowGroup& g) {
      return bare && g.spec->partition_by.empty() && g.spec->order_by.empty();
    });
    if (shared == groups.end()) shared = groups.insert(groups.end(), WindowGroup{window, {}});
    shared->functions.emplace_back(window->name, columns[i]);
  }

  std::vector<ResultRow>& rows = input.rows;
  // Window keys see the values the row held before projection as well as the projected items
  // (an item's value wins), so ORDER BY x still finds an x that no item projects.
  std::vector<Bindings<Value>> previous;
  // The copy must be made before the ordinary items are evaluated, while `projected` still holds
  // the earlier values. It is skipped without windows, as nothing else reads it.
  if (!groups.empty()) {
    previous.reserve(rows.size());
    for (const ResultRow& row : rows) previous.push_back(row.projected);
  }
  if (rows.size() < kParallelProjectionRows) {
    for (ResultRow& row : rows) TARNEL_TRY_VOID(eval_return_items(ordinary, executor, row));
  } else {
    auto projected = par_map_rows(executor, std::span<ResultRow>(rows), CheckRule::Every4096th,
                                  [&](ResultRow& row) -> Result<bool, std::string> {
                                    auto done = eval_return_items(ordinary, executor, row);
                                    if (!done) return std::unexpected(message_of(done.error()));
                                    return true;
                                  });
    if (!projected) return std::unexpected(EngineError::execution(std::move(projected).error()));
  }
  if (!rows.empty() && !groups.empty()) {
    std::vector<ResultRow> key_rows = rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (auto& [name, value] : previous[r]) {
        // Only names the projection left unset are filled in. If `x` was 1 before and an item now
        // projects 5 as `x`, the window keys see 5.
        if (key_rows[r].projected_value(name) == nullptr) {
          key_rows[r].projected.emplace_back(name, std::move(value));
        }
      }
    }
    for (const WindowGroup& group : groups) {
      TARNEL_TRY_VOID(number_group(executor, group, key_rows, rows));
    }
  }
  // The columns follow the order of the items, windows included, and must be in place before
  // DISTINCT reads them. The window numbers take part in that comparison, so with a row_number()
  // OVER () item no two rows are equal.
  input.columns = std::move(columns);
  if (clause.distinct) keep_distinct_rows(input.rows, input.columns);
  return input;
}

}  // namespace tarnel::engine::cypher
