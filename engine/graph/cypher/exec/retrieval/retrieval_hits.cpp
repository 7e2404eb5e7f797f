/*
 * Builds the final rows of a retrieval from positions and scores. Both public entry points share
 * one template, and the overloads of the score conversion are where the two hit types differ. The
 * items are prepared once, then each hit fetches its source row, copies the bindings and fills one
 * value per item. Column names, prepared expressions and items share one index, so the three must
 * keep the same length and order.
 */
#include "engine/graph/cypher/exec/retrieval/retrieval_hits.h"

#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"

namespace tarnel::engine::cypher {
namespace {

Value score_value(const RetrievalHit& hit) { return hit.score; }
Value score_value(const VectorHit& hit) { return Value::float64(hit.score); }

template <class Hit>
Result<RowSet, EngineError> bind_hits(const CypherExecutor& executor, std::span<const Hit> hits,
                                      const Expression& /*score_call*/,
                                      const RetrievalSource& source,
                                      std::span<const ReturnItem> items,
                                      std::uint64_t score_item_index) {
  RowSet out;
  out.columns = projection_column_names(items);

  // The score item is never evaluated: it holds an empty expression in place of the call.
  std::vector<Expression> prepared;
  prepared.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An index at or beyond the item count matches no item here or in the loop below, so each item
    // is then folded and evaluated and no score is projected.
    prepared.push_back(i == score_item_index
                           ? Expression{}
                           : fold_constant_subexpressions(executor, items[i].expression));
  }

  out.rows.reserve(hits.size());
  for (const Hit& hit : hits) {
    // `taken` may own the row, as it does for a population position, so it has to outlive
    // `source_row`, which refers into it.
    TARNEL_TRY(const RetrievalRow taken, retrieval_row_at(source, hit.position));
    const ResultRow& source_row = taken.get();
    ResultRow row;
    row.node_bindings = source_row.node_bindings;
    row.edge_bindings = source_row.edge_bindings;
    row.path_bindings = source_row.path_bindings;
    row.projected.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Value value;
      if (i == score_item_index) {
        value = score_value(hit);
      } else {
        // Reads the source row, not `row`, so an item cannot see values projected by items before
        // it; an error here drops the rows already built.
        TARNEL_TRY(value, evaluate_expression(executor, prepared[i], source_row));
      }
      bindings_insert_value(row.projected, out.columns[i], std::move(value));
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Result<RowSet, EngineError> bind_retrieval_hits(const CypherExecutor& executor,
                                                std::span<const RetrievalHit> hits,
                                                const Expression& score_call,
                                                const RetrievalSource& source,
                                                std::span<const ReturnItem> items,
                                                std::uint64_t score_item_index) {
  return bind_hits(executor, hits, score_call, source, items, score_item_index);
}

Result<RowSet, EngineError> bind_vector_hits(const CypherExecutor& executor,
                                             std::span<const VectorHit> hits,
                                             const Expression& score_call,
                                             const RetrievalSource& source,
                                             std::span<const ReturnItem> items,
                                             std::uint64_t score_item_index) {
  return bind_hits(executor, hits, score_call, source, items, score_item_index);
}

}  // namespace tarnel::engine::cypher
