#pragma once
// The fused clause RETURN ..., vector_score(...) AS s ORDER BY s DESC LIMIT k
// (`FusedVectorScoreTopK`), as the clause dispatcher and the streaming pipeline run it.
//
// The dispatcher hands over the materialised input rows: vector retrieval serves them, or declines
// and the ordinary projection with ORDER BY on the score and LIMIT runs over the same rows; either
// way the retrieval's diagnostic is recorded. The streaming pipeline offers the population of a
// bare one-type MATCH before any row is built: an exact scan of the store, or the index path, may
// serve it; a decline leaves both clauses to run as usual.

#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The clause over its input rows: served, or the ordinary path; an error fails the query.
[[nodiscard]] Result<RowSet, EngineError> execute_fused_vector_score_top_k(
    CypherExecutor& executor, const Clause::FusedVectorScoreTopK& clause, RowSet input);

// The rows of `match` followed by `clause`, when the MATCH is bare and retrieval serves them;
// none otherwise.
[[nodiscard]] std::optional<Result<RowSet, EngineError>> try_fused_vector_retrieval(
    CypherExecutor& executor, const MatchClause& match, const Clause::FusedVectorScoreTopK& clause);

}  // namespace tarnel::engine::cypher
