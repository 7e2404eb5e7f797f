#pragma once
// Serving RETURN ..., text_bm25(n, property, query) AS s ORDER BY s DESC LIMIT k from the postings
// of the graph's BM25 text index instead of scoring every candidate row.
//
// The answer must be the one the ordinary path gives: every row scored with text_bm25(), sorted by
// score descending with ties in row order, cut to k. That holds when the index's documents are
// exactly the candidate nodes, each once, in ascending node order: the documents holding a query
// term come first by score (equal scores by node index, which is then row order), and every other
// candidate scores 0 and follows in row order. So the retrieval serves only then, and answers "not
// served" for anything else (an ascending order, no limit, no candidates, arguments that depend on
// the row, a null query, a missing or lagging index, candidates the index does not hold, repeated
// or descending nodes, a limit above the document count); the caller then runs the ordinary path,
// which reports index problems in its own words. Unlike vector retrieval it records no diagnostic.
//
// Errors come only from evaluating and preparing the call (the text_bm25() texts), from the
// deadline or the cancel flag while the candidates are checked, and from binding the RETURN items.
//
// Concurrency: the index's read lock is held from the generation check until the candidates are
// mapped to source positions; preparing the call may first catch a lagging index up under its
// write lock, never while the read lock is held. Runs on the calling thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_hits.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"
#include "engine/graph/indexes/population_memo.h"
#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::engine::cypher {

class CypherExecutor;

// A result set when served, none when not served, or the error that fails the query.
using TextRetrievalOutcome = Result<std::optional<RowSet>, EngineError>;

// Requires: `score_call` has its constant subexpressions folded.
[[nodiscard]] TextRetrievalOutcome execute_text_retrieval(const CypherExecutor& executor,
                                                          const Expression& score_call,
                                                          bool descending, std::uint64_t limit,
                                                          const RetrievalSource& source,
                                                          std::span<const ReturnItem> items,
                                                          std::uint64_t score_item_index);

// Whether a population of `population` nodes of `type_name` can be served before the call is
// prepared: the property argument (evaluated against `row`) names a text index of the type that
// does not lag the graph and holds exactly `population` documents, at least `limit`. An
// evaluation error is returned. `args` are the call's three arguments.
[[nodiscard]] Result<bool, EngineError> text_retrieval_preflight(
    const CypherExecutor& executor, std::span<const Expression> args, const ResultRow& row,
    std::string_view type_name, std::uint64_t population, std::uint64_t limit);

// Fills `hits` up to `limit` with the source's positions not hit yet, in ascending order, each
// with the score Float64 0.0, until the positions 0 to `population` - 1 run out. Leaves a list of
// `limit` hits or more unchanged.
void pad_text_hits(std::vector<RetrievalHit>& hits, std::uint64_t population, std::uint64_t limit);

// The key of `nodes` in the text index's population memo, which remembers whether a population
// is exactly the index's documents (so a served query over it need not walk it again): the
// graph's identity, the index's refresh count and documents, and the population's own name; none
// when the list cannot name itself. Requires: the caller holds the index's lock shared.
[[nodiscard]] std::optional<PopulationMemoKey> text_population_key(const DirGraph& graph,
                                                                   const PopulationNodes& nodes,
                                                                   const TextIndex& index);

}  // namespace tarnel::engine::cypher
