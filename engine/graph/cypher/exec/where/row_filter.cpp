/*
 * Picks at construction which fast path the condition holds, so that testing a row repeats no
 * pattern search; each row then meets that path's test first, and only the residual goes to the
 * predicate evaluator.
 */
#include "engine/graph/cypher/exec/where/row_filter.h"

#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"

namespace tarnel::engine::cypher {

RowFilter::RowFilter(const Predicate& condition)
    : condition_(condition), spatial_(recognise_spatial_fast_path(condition)) {
  if (!spatial_) vector_score_ = recognise_vector_score_fast_path(condition);
}

Result<bool, EngineError> RowFilter::keeps(const CypherExecutor& executor,
                                           const ResultRow& row) const {
  const Predicate* remaining = &condition_;
  if (spatial_) {
    TARNEL_TRY(const bool passes, spatial_fast_path_keeps(executor, *spatial_, row));
    if (!passes) return false;
    remaining = spatial_->residual ? &*spatial_->residual : nullptr;
  } else if (vector_score_) {
    TARNEL_TRY(const bool passes, vector_score_fast_path_keeps(executor, *vector_score_, row));
    if (!passes) return false;
    remaining = vector_score_->residual ? &*vector_score_->residual : nullptr;
  }
  // The fast path was the whole condition, and the row has already passed it.
  if (remaining == nullptr) return true;
  TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, *remaining, row));
  // Anything but True drops the row, so an undecided result counts like False.
  return holds == TriBool::True;
}

}  // namespace tarnel::engine::cypher
