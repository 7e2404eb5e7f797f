#include "engine/graph/cypher/exec/projection/top_k_projection.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/projection/top_k_selector.h"
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"

namespace tarnel::engine::cypher {

namespace {

std::vector<Expression> folded_sort_keys(const CypherExecutor& executor,
                                         std::span<const FusedSortKey> sort_keys) {
  std::vector<Expression> keys;
  keys.reserve(sort_keys.size());
  for (const FusedSortKey& key : sort_keys) {
    keys.push_back(fold_constant_subexpressions(executor, key.expression));
  }
  return keys;
}

// Whether evaluating `key` on `row` cannot fail: a literal, or a property of a node or
// relationship the row binds (such reads give Null for anything missing).
bool key_cannot_fail(const Expression& key, const ResultRow& row) {
  if (key.is<Expression::Literal>()) return true;
  const auto* access = key.as<Expression::PropertyAccess>();
  return access != nullptr && (row.node_binding(access->variable) != nullptr ||
                               bindings_get_edge(row.edge_bindings, access->variable) != nullptr);
}

// Whether a row whose first sort key is `first` can be left out without its later keys: the
// selector is full and its worst entry is strictly better on the first key alone (so no later
// key could let the row in), and none of the later keys could fail on the row, whose error would
// fail the operation. A second key then costs only for rows whose first key ties with the
// worst kept one or beats it.
template <class Payload>
bool stays_out_on_first_key(const TopKSelector<Payload>& selector, const Value& first,
                            std::span<const Expression> keys, const ResultRow& row) {
  const std::vector<Value>* worst = selector.full_worst_keys();
  if (worst == nullptr || worst->empty()) return false;
  if (order_by_keys_cmp(std::span<const Value>(&first, 1), std::span<const Value>(worst->data(), 1),
                        selector.flags().first(1)) <= 0) {
    return false;
  }
  for (std::size_t j = 1; j < keys.size(); ++j) {
    if (!key_cannot_fail(keys[j], row)) return false;
  }
  return true;
}

// The winners' rows, best first: each item takes the first sort key that names it, else is
// evaluated on the winner's row, whose bindings move to the output row.
template <class SourceOf>
Result<RowSet, EngineError> project_winners(const CypherExecutor& executor,
                                            std::span<const ReturnItem> items,
                                            std::span<const FusedSortKey> sort_keys,
                                            std::vector<KeyedRow<std::uint64_t>> winners,
                                            SourceOf&& source_of, RowSet out) {
  std::vector<std::optional<std::size_t>> item_key(items.size());
  for (std::size_t j = 0; j < sort_keys.size(); ++j) {
    const auto& named = sort_keys[j].return_item;
    if (named && *named < items.size() && !item_key[*named]) item_key[*named] = j;
  }
  std::vector<Expression> expressions;
  expressions.reserve(items.size());
  for (const ReturnItem& item : items) {
    expressions.push_back(fold_constant_subexpressions(executor, item.expression));
  }

  out.rows.reserve(winners.size());
  for (KeyedRow<std::uint64_t>& winner : winners) {
    ResultRow& source = source_of(winner.payload);
    ResultRow row;
    row.projected.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Value value;
      if (item_key[i]) {
        value = winner.keys[*item_key[i]];
      } else {
        TARNEL_TRY(value, evaluate_expression(executor, expressions[i], source));
      }
      bindings_insert_value(row.projected, out.columns[i], std::move(value));
    }
    // Each input row wins at most once: its bindings move to the output.
    row.node_bindings = std::move(source.node_bindings);
    row.edge_bindings = std::move(source.edge_bindings);
    row.path_bindings = std::move(source.path_bindings);
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Result<RowSet, EngineError> project_top_k(const CypherExecutor& executor,
                                          std::span<const ReturnItem> items,
                                          std::span<const FusedSortKey> sort_keys, std::uint64_t k,
                                          RowSet input) {
  RowSet out;
  out.columns = projection_column_names(items);
  if (k == 0 || input.rows.empty()) return out;

  const std::vector<Expression> keys = folded_sort_keys(executor, sort_keys);
  if (auto stop = check_deadline_or_cancel(executor, 0)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }

  TopKSelector<std::uint64_t> selector(sort_key_flags(sort_keys), k);
  std::vector<Value> row_keys(keys.size());
  for (std::uint64_t i = 0; i < input.rows.size(); ++i) {
    const ResultRow& row = input.rows[i];
    bool out = false;
    for (std::size_t j = 0; j < keys.size() && !out; ++j) {
      TARNEL_TRY(row_keys[j], evaluate_expression(executor, keys[j], row));
      out = j == 0 && keys.size() > 1 && stays_out_on_first_key(selector, row_keys[0], keys, row);
    }
    if (!out) top_k_heap_push(selector, row_keys, i, i);
  }
  return project_winners(
      executor, items, sort_keys, sort_keyed_rows(std::move(selector)),
      [&](std::uint64_t i) -> ResultRow& { return input.rows[i]; }, std::move(out));
}

Result<RowSet, EngineError> project_top_k_stream(const CypherExecutor& executor,
                                                 std::span<const ReturnItem> items,
                                                 std::span<const FusedSortKey> sort_keys,
                                                 std::uint64_t k, RowStream& rows,
                                                 const Predicate* filter, bool& has_rows) {
  has_rows = false;
  RowSet out;
  out.columns = projection_column_names(items);
  if (k == 0 && filter == nullptr) {
    rows.drain();
    return out;
  }
  const std::vector<Expression> keys = folded_sort_keys(executor, sort_keys);
  if (auto stop = check_deadline_or_cancel(executor, 0)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }

  // The kept rows, one slot each; an entering row takes the slot of the row it pushes out.
  TopKSelector<std::uint64_t> selector(sort_key_flags(sort_keys), k);
  std::vector<ResultRow> kept;
  std::vector<Value> row_keys(keys.size());
  // A sort key error waits for the condition's errors on the later rows, which come first.
  std::optional<EngineError> key_error;
  ResultRow row;
  for (std::uint64_t i = 0;; ++i) {
    TARNEL_TRY(const bool more, rows.next_into(row));
    if (!more) break;
    if (filter != nullptr) {
      TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, *filter, row));
      if (holds != TriBool::True) continue;
    }
    has_rows = true;
    if (key_error || k == 0) continue;
    bool keyed = true;
    bool out = false;
    for (std::size_t j = 0; j < keys.size() && keyed && !out; ++j) {
      auto key = evaluate_expression(executor, keys[j], row);
      if (!key) {
        if (filter == nullptr) return std::unexpected(std::move(key).error());
        key_error = std::move(key).error();
        keyed = false;
      } else {
        row_keys[j] = std::move(*key);
        out = j == 0 && keys.size() > 1 && stays_out_on_first_key(selector, row_keys[0], keys, row);
      }
    }
    if (!keyed || out || !selector.admits(row_keys, i)) continue;
    std::uint64_t slot = kept.size();
    if (const std::uint64_t* leaving = selector.full_worst_payload()) {
      slot = *leaving;
    } else {
      kept.emplace_back();
    }
    kept[slot] = row;
    top_k_heap_push(selector, row_keys, i, slot);
  }
  if (key_error) return std::unexpected(std::move(*key_error));
  return project_winners(
      executor, items, sort_keys, sort_keyed_rows(std::move(selector)),
      [&](std::uint64_t slot) -> ResultRow& { return kept[slot]; }, std::move(out));
}

namespace {

// With a limit above 0 and rows, every sort key that calls vector_score() with three to five
// arguments records that the ordering was served exactly.
Status<EngineError> record_exact_orderings(CypherExecutor& executor,
                                           const Clause::FusedOrderByTopK& clause, bool has_rows) {
  if (clause.limit != 0 && has_rows) {
    for (const FusedSortKey& key : clause.sort_keys) {
      const auto* call = key.expression.as<Expression::FunctionCall>();
      if (call == nullptr || call->name != "vector_score" || call->args.size() < 3 ||
          call->args.size() > 5) {
        continue;
      }
      TARNEL_TRY(std::string requested, classify_retrieval_call(executor, call->args));
      RetrievalDiagnostic record = retrieval_diag_default("ordering_requires_exact");
      record.requested = std::move(requested);
      executor_record_diagnostic(executor, std::move(record));
    }
  }
  return {};
}

}  // namespace

Result<RowSet, EngineError> execute_fused_order_by_top_k(CypherExecutor& executor,
                                                         const Clause::FusedOrderByTopK& clause,
                                                         RowSet input) {
  TARNEL_TRY_VOID(record_exact_orderings(executor, clause, !input.rows.empty()));
  return project_top_k(executor, clause.return_clause.items, clause.sort_keys, clause.limit,
                       std::move(input));
}

Result<RowSet, EngineError> execute_fused_order_by_top_k_stream(
    CypherExecutor& executor, const Clause::FusedOrderByTopK& clause, RowStream& rows,
    std::uint64_t count, const Predicate* filter) {
  bool has_rows = false;
  if (filter == nullptr) {
    TARNEL_TRY_VOID(record_exact_orderings(executor, clause, count > 0));
    return project_top_k_stream(executor, clause.return_clause.items, clause.sort_keys,
                                clause.limit, rows, nullptr, has_rows);
  }
  // The records follow the condition, which decides whether any row reaches the ranking.
  TARNEL_TRY(RowSet out,
             project_top_k_stream(executor, clause.return_clause.items, clause.sort_keys,
                                  clause.limit, rows, filter, has_rows));
  TARNEL_TRY_VOID(record_exact_orderings(executor, clause, has_rows));
  return out;
}

}  // namespace tarnel::engine::cypher
