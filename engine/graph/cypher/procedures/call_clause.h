#pragma once
// The CALL step: a clause CALL name({key: expr, ...}) YIELD col AS alias, ... runs one procedure
// of the catalog once per incoming row and joins each produced row to the row that caused it.
//
// The name is lower-cased (full Unicode) and loses a leading "tarnel."; it must name a catalog
// entry, every YIELD item one of the entry's columns (no YIELD means all of them, in catalog
// order), and no output name may already be bound in the outer scope. Procedures that change
// graph state are refused on this read path before any argument is evaluated.
//
// `dispatch_procedure` is the one routing point from a procedure name to what answers it; it
// checks the configuration map and builds the scope of the algorithms first, and bounds the rows
// of every route by the query's budget.
//
// Runs on the query's thread under the query's deadline, cancel flag and work budget; no partial
// rows are returned on any failure.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<RowSet, EngineError> run_call_clause(CypherExecutor& executor,
                                                          const CallClause& clause, RowSet rows);

// Full Unicode lower case, then a leading "tarnel." dropped.
[[nodiscard]] std::string normalize_procedure_name(std::string_view written);

// The effective YIELD items: the clause's, each checked against the entry's columns, or every
// column of the entry when the clause has none.
[[nodiscard]] Result<std::vector<YieldItem>, EngineError> validate_call_procedure(
    std::string_view normalized, std::string_view written, std::span<const YieldItem> items);

// Refuses an output name that the incoming columns, or the first incoming row, already bind.
[[nodiscard]] Status<EngineError> check_yield_columns(const RowSet& rows,
                                                      std::span<const YieldItem> items);

// The rows of one call with the configuration of one incoming row.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> dispatch_procedure(
    CypherExecutor& executor, std::string_view normalized, const CallClause& clause,
    std::span<const YieldItem> yield_items, PropMap params);

// Bounds the rows one call produced by `max_work_units`, else by the 10,000,000-row ceiling.
[[nodiscard]] Status<EngineError> check_procedure_row_budget(const CypherExecutor& executor,
                                                             std::string_view normalized,
                                                             std::uint64_t rows);

}  // namespace tarnel::engine::cypher
