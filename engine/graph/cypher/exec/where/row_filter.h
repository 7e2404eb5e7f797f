#pragma once
// A WHERE condition tested one row at a time, with the answers the WHERE step gives a batch of
// rows (where_clause.h): a containment or distance shape in the condition is decided by its
// fast-path row test (where_fast_paths.h), else a vector-score threshold by its own
// (where_vector_score.h), whatever remains by the predicate evaluator. A first
// MATCH that filters while it matches uses it, so that a condition keeps or drops the same rows
// whether it follows the MATCH directly or comes after a WITH.
//
// Borrows the condition, which must outlive the filter. Thread safety: as the row tests; the
// filter itself is immutable after construction.

#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/exec/where/where_fast_paths.h"
#include "engine/graph/cypher/exec/where/where_vector_score.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

class RowFilter {
 public:
  // Requires: `condition` already constant-folded, as the WHERE step folds it.
  explicit RowFilter(const Predicate& condition);

  // Whether the row passes. Errors: the fast path's record reads, then the evaluator's errors,
  // as the WHERE step returns them.
  [[nodiscard]] Result<bool, EngineError> keeps(const CypherExecutor& executor,
                                                const ResultRow& row) const;

 private:
  const Predicate& condition_;
  std::optional<SpatialFastPath> spatial_;
  std::optional<VectorScoreFastPath> vector_score_;  // only when there is no spatial shape
};

}  // namespace tarnel::engine::cypher
