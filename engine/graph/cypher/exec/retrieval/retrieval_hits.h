#pragma once
// Turning the positions a retrieval chose into result rows.
//
// A hit is a position in the retrieval's source with the score the retrieval computed for it.
// Each hit becomes one result row, in the given order: the source row's node, edge and path
// bindings, and one projected value per RETURN item under the item's column name (its alias, else
// its expression's text). The score item takes the hit's score and is never evaluated; every
// other item is evaluated against the source row, and the first evaluation error fails the whole
// binding. The source row's own projected values are not carried over. Item expressions are
// folded once per call, not once per hit.
//
// Thread safety: runs on the calling thread; the source is only read.

#include <cstdint>
#include <span>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// A hit whose score is already a value (text retrieval, the exact vector scan).
struct RetrievalHit {
  std::uint64_t position = 0;
  Value score;
};

// A hit of the vector index path; its score becomes a Float64.
struct VectorHit {
  std::uint64_t position = 0;
  double score = 0;
};

// The hits as rows under the RETURN items' column names; the item at `score_item_index` (none
// when it is beyond the items) takes a copy of each hit's score. Requires: every hit's position
// lies inside `source`.
[[nodiscard]] Result<RowSet, EngineError> bind_retrieval_hits(const CypherExecutor& executor,
                                                              std::span<const RetrievalHit> hits,
                                                              const Expression& score_call,
                                                              const RetrievalSource& source,
                                                              std::span<const ReturnItem> items,
                                                              std::uint64_t score_item_index);

// As `bind_retrieval_hits`, the score item taking a Float64 of each hit's score.
[[nodiscard]] Result<RowSet, EngineError> bind_vector_hits(const CypherExecutor& executor,
                                                           std::span<const VectorHit> hits,
                                                           const Expression& score_call,
                                                           const RetrievalSource& source,
                                                           std::span<const ReturnItem> items,
                                                           std::uint64_t score_item_index);

}  // namespace tarnel::engine::cypher
