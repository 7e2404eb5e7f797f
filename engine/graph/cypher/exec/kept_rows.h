#pragma once
// Where a run under a row limit may leave the rows past the limit unbuilt, counting them instead
// (`KeptRows`): only where building them could change nothing the caller sees but the memory
// taken. A closing RETURN that gives one row per row may project the kept rows alone; the MATCH
// that opens the query and hands its rows straight to it may build the kept rows alone, when the
// RETURN reads those rows in ways that cannot fail (an item that failed on a row past the limit
// must still fail the query).

#include <cstddef>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"

namespace tarnel::engine::cypher {

// Whether the clause at `index` closes a top-level query, outside PROFILE and with the options'
// `kept_rows` set, with a RETURN that gives one row per row.
[[nodiscard]] bool closing_return_keeps(const CypherQuery& query, const PipelineOptions& options,
                                        std::size_t index);

// Whether every item of the RETURN reads what the MATCH's patterns bind in a way that cannot fail:
// a variable, a literal, `*`, or a property of a node or single-hop relationship variable.
[[nodiscard]] bool return_reads_match_safely(const MatchClause& match, const ReturnClause& ret);

}  // namespace tarnel::engine::cypher
