#pragma once
// WHERE over one batch of rows, and the lenient row filter that other clauses share.
//
// `execute_where` keeps the rows whose condition is True, in their order. It first narrows the
// rows through property indexes: every equality of `v.p` with a literal, and every IN of `v.p`
// over literals, on the top-level AND chain of the condition as written, asks the index of the
// node type that `v` has in the first row binding it; rows whose `v` is a node of that type and
// not among the answers are dropped (nodes of other types are left to the condition, and rows
// that do not bind `v` as a node are dropped). An IN narrows only when the index answers every
// one of its values. Narrowing never keeps a row on its own: every survivor is still tested.
// Then it folds the condition's constant parts, answers the first fast path the folded condition
// holds on its own (a spatial containment or distance test, where_fast_paths.h, else a
// vector_score threshold, where_vector_score.h; the rest of the condition stays), checks the
// deadline and the cancel flag once (even for a batch of no rows) and evaluates what remains of
// the condition row by row, stopping at the first error.
//
// `retain_rows_matching` evaluates every row, drops the rows that fail, and returns the first
// input error (input_error.h) once the pass is done; other errors only drop their row.
//
// Both run on the thread of the clause and keep nothing between calls.

#include <optional>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The batch with only the rows whose condition is True; on an error the rows are released and
// only the error is returned.
[[nodiscard]] Result<RowSet, EngineError> execute_where(const CypherExecutor& executor,
                                                        const Predicate& predicate, RowSet batch);

// For rows that arrive one at a time: the folded condition that `execute_where` would test on
// each row with `evaluate_predicate` and nothing else (after its one deadline check); none when
// the condition narrows through indexes or holds a fast path, which read the whole batch.
[[nodiscard]] std::optional<Predicate> row_by_row_condition(const CypherExecutor& executor,
                                                            const Predicate& predicate);

// Requires: `predicate` already folded by the caller. Keeps the True rows of `rows` in place.
[[nodiscard]] Status<EngineError> retain_rows_matching(const CypherExecutor& executor,
                                                       std::vector<ResultRow>& rows,
                                                       const Predicate& predicate);

}  // namespace tarnel::engine::cypher
