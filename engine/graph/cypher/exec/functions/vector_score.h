#pragma once
// The embedding scores of the utility family: vector_score(node, store, query [, metric]
// [, options]) and embedding_norm(node, store).
//
// vector_score compares a node's stored f32 vector with a query vector under a metric: the one
// the call names, else the store's own (cosine). Everything that does not depend on the row (the
// query vector, the metric, the store's existence) is prepared once per call shape: a call whose
// arguments after the node all have literal forms (literals, or parameters by name) is kept in
// one of the executor's four write-once retrieval slots, keyed by the node's type name and those
// forms (retrieval_key.h); other calls, and calls of a fifth key, are prepared for every row. A
// missing store is an error; a node without a vector scores Null. A query of another length than
// the store's vectors fails before the node's vector is read.
//
// The retrieval operators and the WHERE threshold test share the preparation below.
//
// Thread safety: rows may be scored on many threads; slots are filled once, first filler wins.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/cypher/exec/functions/function_dispatch.h"
#include "engine/graph/cypher/exec/functions/retrieval_key.h"
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"

namespace tarnel::engine::cypher {

// A vector_score call prepared for one node type, with the forms of its arguments after the node.
struct VectorScoreCall final : KeyedRetrieval {
  std::string type_name;
  std::string store_name;
  std::vector<float> query;
  PreparedVectorQuery prepared;
};

// The query vector argument: a list literal, or a value that is a list or a bracketed text.
[[nodiscard]] Result<std::vector<float>, EngineError> eval_query_vector(
    const CypherExecutor& executor, const Expression& query, const ResultRow& row);

// The options of a call's arguments after the query (metric, options map), evaluated on `row`.
[[nodiscard]] Result<VectorScoreOptions, EngineError> eval_vector_score_options(
    const CypherExecutor& executor, std::span<const Expression> args, const ResultRow& row);

// Prepares args (node, store, query [, metric] [, options]) for nodes of `type_name`.
[[nodiscard]] Result<VectorScoreCall, EngineError> prepare_vector_score_call(
    const CypherExecutor& executor, std::span<const Expression> args, const ResultRow& row,
    std::string_view type_name);

// The prepared call for args (node, store, query [, metric] [, options]) on nodes of
// `type_name`: the run's cached one for this key, else prepared now and offered to the run's
// slots (kept only for this call when it has no key or the slots are full).
[[nodiscard]] Result<std::shared_ptr<const VectorScoreCall>, EngineError> vector_score_call_for(
    const CypherExecutor& executor, std::span<const Expression> args, const ResultRow& row,
    std::string_view type_name);

// The message of a store that the node type does not have, with the hint when the type has a
// store of that name followed by "_emb".
[[nodiscard]] std::string missing_embedding_message(const DirGraph& graph,
                                                    std::string_view store_name,
                                                    std::string_view type_name);

[[nodiscard]] EvalResult vector_score_call(const CypherExecutor& executor,
                                           std::span<const Expression> args, const ResultRow& row);

[[nodiscard]] EvalResult embedding_norm_call(const CypherExecutor& executor,
                                             std::span<const Expression> args,
                                             const ResultRow& row);

}  // namespace tarnel::engine::cypher
