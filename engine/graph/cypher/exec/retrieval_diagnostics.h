#pragma once
// How a vector retrieval was served, and what a `vector_score()` call asked for.
//
// A `RetrievalDiagnostic` (executor_messages.h) holds four texts: the mode the call requested
// ("auto", "exact" or "per_row"), the path that produced the rows ("exact" or "hnsw"), why the
// index was not used (absent when it served the rows) and the embedding store consulted.
//
// The options of a call are its arguments after the third: an optional metric name and an
// optional map whose only key is `exact`. A call's requested mode is "per_row" when those
// arguments depend on the row (nothing is then evaluated), else "exact" or "auto" by its options.
//
// Pure functions apart from evaluating constant arguments; any thread may call them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/executor_messages.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The record with its reason replaced.
[[nodiscard]] RetrievalDiagnostic retrieval_diag_with_reason(RetrievalDiagnostic record,
                                                             std::string reason);

// The similarity metrics of `vector_score()`, by code.
enum class VectorMetric : std::uint8_t { Cosine = 0, DotProduct = 1, Euclidean = 2, Poincare = 3 };

struct VectorScoreOptions {
  bool exact = false;
  std::optional<VectorMetric> metric;  // none: the store's metric
};

// The options of a call from the evaluated values of its arguments after the third.
[[nodiscard]] Result<VectorScoreOptions, std::string> parse_vector_score_options(
    std::span<const Value> values);

// The requested mode of a `vector_score()` call. Requires: at least three arguments.
[[nodiscard]] Result<std::string, EngineError> classify_retrieval_call(
    const CypherExecutor& executor, std::span<const Expression> arguments);

}  // namespace tarnel::engine::cypher
