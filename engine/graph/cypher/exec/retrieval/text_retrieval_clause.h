#pragma once
// The fused RETURN ... text_bm25(...) ... ORDER BY ... LIMIT k clause (`FusedTextBm25TopK`), served
// by text retrieval (text_retrieval.h) where it can be and by the ordinary top-k projection
// otherwise, with the same rows either way.

#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The clause over the rows that reached it: text retrieval over those rows when the limit is
// above 0 and there are rows; when that is not served, the RETURN items ordered by the clause's
// sort keys and cut to its limit. No diagnostic is recorded.
[[nodiscard]] Result<RowSet, EngineError> execute_fused_text_bm25_top_k(
    CypherExecutor& executor, const Clause::FusedTextBm25TopK& clause, RowSet input);

// A first bare MATCH (n:Type) followed by the clause: text retrieval over the type's population,
// without a row per node. None when the MATCH is not bare or the retrieval is not served; both
// clauses then run on their own. The population's work-unit check and the retrieval's errors are
// returned.
[[nodiscard]] std::optional<Result<RowSet, EngineError>> try_text_retrieval(
    CypherExecutor& executor, const MatchClause& match, const Clause::FusedTextBm25TopK& clause);

}  // namespace tarnel::engine::cypher
