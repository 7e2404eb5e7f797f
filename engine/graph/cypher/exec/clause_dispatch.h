#pragma once
// The clause dispatcher: runs one clause that the pipeline does not run itself. It forwards
// matching, filtering, projection, set operations, subqueries and reading schema commands to
// their executors, runs the row-shaping, procedure and fused plan clauses through theirs, and
// refuses what may not run on the read path: LOAD CSV outside its batch driver, the write clauses
// and the writing schema commands.
//
// Thread safety: runs on the query's thread; arms that open parallel regions block it until they
// end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

inline constexpr char kReadOnlyMutation[] = "Mutation clauses cannot be executed in read-only mode";
inline constexpr char kLoadCsvMisrouted[] =
    "internal error: LOAD CSV reached the clause dispatcher instead of its batch driver. Please "
    "report this query.";

// Consumes `rows`; returns the clause's rows or its error.
[[nodiscard]] RowSetResult dispatch_clause(CypherExecutor& executor, const Clause& clause,
                                           RowSet rows);

// The work-estimate check of the fused arms: without a set `max_work_units` nothing is tested; an
// estimate above the budget fails naming "work units" and `operation`; an equal one passes.
[[nodiscard]] std::optional<std::string> check_work_estimate(const CypherExecutor& executor,
                                                             std::uint64_t estimate,
                                                             std::string_view operation);

// Every name bound in any row, across the four binding lists.
[[nodiscard]] NameSet outer_names_of(const RowSet& rows);

}  // namespace tarnel::engine::cypher
