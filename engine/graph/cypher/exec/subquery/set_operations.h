#pragma once
// UNION, UNION ALL, INTERSECT and EXCEPT: the left part's rows reach the set-operation clause, the
// right part runs as a query of its own (or, inside a CALL { } body, from the body's outer row),
// and the two are combined here.
//
// Two rows are the same row exactly when their row hashes are equal: SipHash-1-3 with zero keys
// over one value per column in column order (a missing value as Null). UNION keeps both parts in
// order (the left first) and, without ALL, the first row of every hash; INTERSECT and EXCEPT keep
// the left rows whose hash is (not) among the right part's, each hash once, whatever ALL says.
// Budgets: UNION tests the two row counts together against the work budget before combining;
// INTERSECT and EXCEPT add the right row count to the query's consumed units.
//
// Thread safety: runs on the query's thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] RowSetResult execute_set_operation(CypherExecutor& executor, SetOperationKind kind,
                                                 bool all, RowSet left, QueryResult right);

// The row hash of a row's projected values over `columns`.
[[nodiscard]] std::uint64_t row_values_hash(const Bindings<Value>& projected,
                                            std::span<const std::string> columns);

// The right part of a set operation inside a CALL { } body, seeded with the body's outer row.
[[nodiscard]] RowSetResult execute_set_operation_in_subquery(CypherExecutor& executor,
                                                             const UnionClause& clause, RowSet left,
                                                             const SubqueryContext& context,
                                                             const ImportedBindings* imported);

}  // namespace tarnel::engine::cypher
