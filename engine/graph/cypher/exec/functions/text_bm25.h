#pragma once
// text_bm25(node, property, query) of the utility family: the BM25 relevance of the node's indexed
// text to a query text, from the graph's text index on (node type, property).
//
// A call needs a text index for the node's type and property; without one it fails with a message
// naming how one is built and the properties of the type that have one. Preparing a call finds the
// index, checks its freshness and analyses the query; a call whose property and query are
// literals or parameters is prepared once per run and kept in the executor's text-query slot,
// keyed by the node type and the literal forms of those two arguments (retrieval_key.h; the first
// such call wins, others are prepared for every row). An index that lags the graph by at most its
// auto-refresh limit is caught up on the spot; one that lags by more is reported with a warning
// and its unindexed nodes score Null. A Null query, a node that is not bound or no longer lives,
// and a node without a document score Null.
//
// Thread safety: rows may be scored on many threads; the index is read under its shared lock and
// caught up under its exclusive one, never while the shared lock is held.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"
#include "engine/graph/cypher/exec/functions/retrieval_key.h"
#include "engine/graph/indexes/bm25.h"

namespace tarnel::engine::cypher {

// A text_bm25 call prepared for one node type, with the forms of its property and query.
struct Bm25Call final : KeyedTextQuery {
  std::string type_name;
  std::string property;
  std::optional<std::string> query_text;
  std::vector<TextQueryTerm> terms;
  // The index's refresh counter when the terms were analysed.
  std::uint64_t index_stamp = 0;
};

[[nodiscard]] Result<Bm25Call, EngineError> prepare_bm25_call(const CypherExecutor& executor,
                                                              std::span<const Expression> args,
                                                              const ResultRow& row,
                                                              std::string_view type_name);

[[nodiscard]] EvalResult score_bm25_call(const CypherExecutor& executor, const Bm25Call& call,
                                         std::uint32_t node);

// The query's distinct known terms, first occurrence first, with their idf.
[[nodiscard]] std::vector<TextQueryTerm> bm25_query_terms(const TextIndex& index,
                                                          std::string_view query);

// Every registered text index as (node type, property), by type then property.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> graph_list_text_indexes(
    const DirGraph& graph);

// The index registered for (node type, property), or nullptr.
[[nodiscard]] TextIndex* graph_find_text_index(const DirGraph& graph, std::string_view type_name,
                                               std::string_view property);

[[nodiscard]] EvalResult text_bm25_call(const CypherExecutor& executor,
                                        std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
