#pragma once
// Vector retrieval: RETURN ..., vector_score(n, property, query [, metric] [, options]) AS s
// ORDER BY s DESC LIMIT k answered without scoring every row when an index or the store itself
// can give the same rows.
//
// `execute_vector_retrieval` tries the HNSW index of the node type's embedding store: it serves
// the rows, or declines with a diagnostic naming why (the caller then runs the ordinary per-row
// path over the same source), or fails with an error text. `vector_exact_top_k` scores every
// vector of the store, with no index, and keeps the best `limit`; it serves only a population
// that is exactly the store's node list.
//
// Served rows are ordered by score descending, equal scores by ascending source position, and
// carry every RETURN item; the score item holds the score as a Float64.
//
// The index path holds the store's lock shared from obtaining the index until it returns: through
// the search, the rescoring and the binding of the rows. A store lagging within its
// auto_refresh_limit on a writable graph is caught up first (embedding_store_refresh.h).
//
// Runs on the query's thread; warnings and diagnostics go to the executor's lists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/executor_messages.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"
#include "engine/graph/indexes/embedding_store.h"
#include "engine/graph/indexes/population_memo.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::engine::cypher {

class CypherExecutor;

// A vector_score() call whose arguments after the node are row-independent, read on one row.
struct ParsedVectorScoreCall {
  std::string variable;  // the node variable of the first argument
  std::string property;  // the store name
  std::vector<float> query;
  bool exact = false;
  std::optional<VectorMetric> metric;  // none: the call names no metric
};

struct RetrievalOutcome {
  struct Error {
    EngineError error;
  };
  struct Fallback {
    RetrievalDiagnostic diagnostic;
  };
  struct Served {
    RowSet rows;
    RetrievalDiagnostic diagnostic;
  };
  std::variant<Error, Fallback, Served> kind;
};

// The call read against `row`; none when it is not servable (not a vector_score() call of 3 to 5
// arguments, an argument after the first that is not a literal form, a first argument that is not
// a variable, a store name that is not a text). Evaluation and option errors are returned.
[[nodiscard]] Result<std::optional<ParsedVectorScoreCall>, EngineError> parse_vector_score_call(
    const CypherExecutor& executor, const Expression& score_call, const ResultRow& row);

// Requires: `limit` ≥ 1, a source with at least one position, and the constant subexpressions of
// `score_call` folded.
[[nodiscard]] RetrievalOutcome execute_vector_retrieval(CypherExecutor& executor,
                                                        const Expression& score_call,
                                                        bool descending, std::uint64_t limit,
                                                        const RetrievalSource& source,
                                                        std::span<const ReturnItem> items,
                                                        std::uint64_t score_item_index);

// The exact scan of a population: none (not applicable) for materialised rows or a population
// other than the store's node list; otherwise the rows, after recording the diagnostic. Requires:
// the population's first row binds `call.variable` to a node whose type has the store.
[[nodiscard]] Result<std::optional<RowSet>, EngineError> vector_exact_top_k(
    CypherExecutor& executor, const ParsedVectorScoreCall& call, const Expression& score_call,
    std::uint64_t limit, const RetrievalSource& source, std::span<const ReturnItem> items,
    std::uint64_t score_item_index);

// Whether the population lists exactly the store's key nodes in slot order; the deadline and the
// cancel flag are checked every 4,096 positions. The answer for a population that names itself
// (PopulationNodes::identity) is kept in the store's population memo, keyed with the graph's
// identity and the store's key-node list, so that the next query over the same population and
// store answers without walking it.
[[nodiscard]] Result<bool, EngineError> population_matches_store(const CypherExecutor& executor,
                                                                 const RetrievalSource& population,
                                                                 const EmbeddingStore& store);

// The key of `nodes` in the store's population memo: the graph's identity, the store's key-node
// list and the population's own name; none when the list cannot name itself.
[[nodiscard]] std::optional<PopulationMemoKey> store_population_key(const DirGraph& graph,
                                                                    const PopulationNodes& nodes,
                                                                    const EmbeddingStore& store);

// The warning of a lagging index that the query could not use.
[[nodiscard]] std::string stale_index_warning(std::string_view type_name, std::string_view property,
                                              std::uint64_t lag, std::uint64_t auto_refresh_limit);

}  // namespace tarnel::engine::cypher
