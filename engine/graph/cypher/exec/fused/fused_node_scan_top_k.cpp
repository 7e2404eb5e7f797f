#include "engine/graph/cypher/exec/fused/fused_node_scan_top_k.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/input_error.h"
#include "engine/graph/cypher/exec/match/node_scan_entry.h"
#include "engine/graph/cypher/exec/projection/order_by_keys.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/projection/top_k_selector.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using scan_eval::ScanExpr;
using scan_eval::ScanPredicate;
using scan_eval::Truth;

constexpr char kDefaultNodeVariable[] = "_n";
constexpr std::uint64_t kStopCheckStride = 10'000;

// The scan row: only the node variable, bound to `node`.
ResultRow scan_row(const std::string& variable, std::uint32_t node) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, variable, node);
  return row;
}

// Whether a node whose single key is `text` cannot enter the full selector: it orders strictly
// after the worst kept key, a text too. False whenever that is not known.
bool text_loses(const TopKSelector<std::uint32_t>& selector, std::optional<std::string_view> text) {
  if (!text) return false;
  const std::vector<Value>* worst = selector.full_worst_keys();
  if (worst == nullptr || worst->empty() || worst->front().kind() != ValueKind::String) {
    return false;
  }
  const std::strong_ordering c = *text <=> worst->front().as_string();
  return selector.flags().front().ascending ? c > 0 : c < 0;
}

}  // namespace

RowSetResult run_fused_node_scan_top_k(CypherExecutor& executor,
                                       const Clause::FusedNodeScanTopK& clause) {
  const DirGraph& graph = executor.graph();
  if (auto refused = check_work_estimate(executor, backend_node_count(graph.backend),
                                         "fused node-scan top-k")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  const NodePattern* pattern = nullptr;
  const auto& patterns = clause.match_clause.patterns;
  if (!patterns.empty() && !patterns.front().elements.empty()) {
    pattern = patterns.front().elements.front().node();
  }
  if (pattern == nullptr)
    return std::unexpected(EngineError::execution("FusedNodeScanTopK: expected node pattern"));
  auto candidates = scan_nodes_with_index_predicates(executor, *pattern);
  if (!candidates) return std::unexpected(EngineError::execution(std::move(candidates).error()));
  const std::string variable = pattern->variable.value_or(kDefaultNodeVariable);

  // Folded trees; the lowered forms borrow them until the scan ends.
  std::vector<Expression> folded_keys;
  folded_keys.reserve(clause.sort_keys.size());
  for (const FusedSortKey& key : clause.sort_keys) {
    folded_keys.push_back(fold_constant_subexpressions(executor, key.expression));
  }
  std::optional<Predicate> folded_where;
  if (clause.where_predicate)
    folded_where = fold_constant_predicate(executor, *clause.where_predicate);
  // The scan runs on the query's thread, so a disk graph's nodes are read through the backend too.
  scan_eval::ScanLowering lowering{
      {}, variable, scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
  std::vector<ScanExpr> keys;
  keys.reserve(folded_keys.size());
  for (const Expression& key : folded_keys)
    keys.push_back(scan_eval::lower_scan_expr(lowering, key));
  std::optional<ScanPredicate> where;
  if (folded_where) where = scan_eval::lower_scan_predicate(lowering, *folded_where);
  const bool needs_record = !lowering.slot_names.empty();
  scan_eval::ScanContext context(std::move(lowering.slot_names));

  TopKSelector<std::uint32_t> selector(sort_key_flags(clause.sort_keys), clause.limit);
  // Keys after the first that only read a column or a literal cannot fail: a node whose first key
  // already loses to the worst kept one is passed over without reading them.
  const bool prune_on_first_key =
      keys.size() > 1 && std::all_of(keys.begin() + 1, keys.end(), [](const ScanExpr& key) {
        return std::holds_alternative<ScanExpr::Column>(key.kind) ||
               std::holds_alternative<ScanExpr::Literal>(key.kind);
      });
  // On a disk graph, or a slot graph's columnar nodes, the WHERE is tried on the node's row first,
  // and a single key that reads a text column is compared in place with the worst kept key: a node
  // that loses is passed over without a value made.
  std::optional<std::uint32_t> text_key;
  if (keys.size() == 1) {
    if (const auto* column = std::get_if<ScanExpr::Column>(&keys.front().kind)) {
      text_key = column->slot;
    }
  }
  scan_eval::DiskRowFilter row_filter(where ? &*where : nullptr, context.slot_names, graph,
                                      text_key);
  const bool try_rows = (where || text_key) && (backend_disk_graph(graph.backend) != nullptr ||
                                                backend_forked_graph(graph.backend) == nullptr);
  ResultRow row = scan_row(variable, 0);
  std::vector<Value> row_keys(keys.size());
  for (std::uint64_t i = 0; i < candidates->size(); ++i) {
    if (i % kStopCheckStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    const std::uint32_t node = (*candidates)[i];
    row.node_bindings.front().second = node;
    std::optional<Truth> decided;
    if (try_rows && row_filter.seek(node)) {
      if (where) decided = row_filter.test();
      if (decided && *decided != Truth::True) continue;
      if (text_key && (decided || !where) && text_loses(selector, row_filter.text())) continue;
    }
    const NodeView view =
        needs_record ? scan_eval::resolve_node_record(context, graph, node) : NodeView{};
    if (where && !decided) {
      auto truth = scan_eval::scan_eval_predicate(*where, executor, context, view, row);
      if (!truth) {
        if (is_input_error(truth.error())) return std::unexpected(std::move(truth).error());
        continue;
      }
      if (*truth != Truth::True) continue;
    }
    if (keys.size() == 1) {
      // One key is read in place: the selector copies it only when the node enters.
      TARNEL_TRY(const Value* key, scan_eval::scan_eval_expr_ref(keys.front(), executor, context,
                                                                 view, row, row_keys.front()));
      top_k_heap_push(selector, std::span<const Value>(key, 1), i, node);
      continue;
    }
    if (prune_on_first_key) {
      if (const std::vector<Value>* worst = selector.full_worst_keys()) {
        TARNEL_TRY(const Value* first,
                   scan_eval::scan_eval_expr_ref(keys.front(), executor, context, view, row,
                                                 row_keys.front()));
        if (order_by_keys_cmp(std::span<const Value>(first, 1),
                              std::span<const Value>(worst->data(), 1),
                              selector.flags().first(1)) > 0) {
          continue;
        }
      }
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
      TARNEL_TRY(row_keys[k], scan_eval::scan_eval_expr(keys[k], executor, context, view, row));
    }
    top_k_heap_push(selector, row_keys, i, node);
  }
  std::vector<KeyedRow<std::uint32_t>> winners = sort_keyed_rows(std::move(selector));

  // Each item takes the first sort key that names it.
  const auto& items = clause.return_clause.items;
  std::vector<std::optional<std::size_t>> item_key(items.size());
  for (std::size_t j = 0; j < clause.sort_keys.size(); ++j) {
    const auto& named = clause.sort_keys[j].return_item;
    if (named && *named < items.size() && !item_key[*named]) item_key[*named] = j;
  }
  std::vector<Expression> expressions;
  expressions.reserve(items.size());
  for (const ReturnItem& item : items) {
    expressions.push_back(fold_constant_subexpressions(executor, item.expression));
  }
  RowSet out;
  out.columns = projection_column_names(items);
  out.rows.reserve(winners.size());
  for (KeyedRow<std::uint32_t>& winner : winners) {
    ResultRow result = scan_row(variable, winner.payload);
    result.projected.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Value value;
      if (item_key[i]) {
        value = std::move(winner.keys[*item_key[i]]);
      } else {
        TARNEL_TRY(value, evaluate_expression(executor, expressions[i], result));
      }
      bindings_insert_value(result.projected, out.columns[i], std::move(value));
    }
    out.rows.push_back(std::move(result));
  }
  return out;
}

}  // namespace tarnel::engine::cypher
