#pragma once
// The vector-similarity threshold test of WHERE: a condition such as
// 0.8 < vector_score(n, 'emb', [0.1, 0.2]) is answered from the node's stored f32 vector against a
// query prepared once per batch, without building a value per row.
//
// Recognised: an ordering comparison of a numeric literal with a vector_score call of three to
// five arguments whose first is a variable, whose second is a text literal (the store), whose
// query is a list literal of numbers or a text literal in the bracketed form, and whose metric and
// options are literals that vector_score accepts. The call may stand on either side. Within an
// AND only the left side is searched further, and the right side is left as the residual
// condition. Any other shape is left to the general evaluation.
//
// The row test drops a row whose variable is not bound to a live node, whose node type has no
// such store, or whose node has no vector in it. A query of another length than the store's
// vectors ends the batch with the dimension error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct VectorScoreFastPath {
  std::string variable;
  std::string store_name;
  std::vector<float> query;
  std::optional<std::uint8_t> named_metric;
  PreparedVectorQuery prepared;  // for the named metric, else cosine
  double threshold = 0;
  bool greater = false;  // keeps scores above the threshold, else below
  bool inclusive = false;
  std::optional<Predicate> residual;
};

[[nodiscard]] std::optional<VectorScoreFastPath> recognise_vector_score_fast_path(
    const Predicate& condition);

// Whether one row passes the test; the residual is not looked at. Errors: the dimension and
// stored-metric texts.
[[nodiscard]] Result<bool, EngineError> vector_score_fast_path_keeps(
    const CypherExecutor& executor, const VectorScoreFastPath& path, const ResultRow& row);

// Keeps the rows that pass the test, in order.
[[nodiscard]] Status<EngineError> apply_vector_score_fast_path(const CypherExecutor& executor,
                                                               const VectorScoreFastPath& path,
                                                               std::vector<ResultRow>& rows);

}  // namespace tarnel::engine::cypher
