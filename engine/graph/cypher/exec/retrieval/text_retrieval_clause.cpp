/*
 * Turns the fused clause into result rows from one of two starting points: rows an earlier clause
 * produced, or the node list of the type a bare MATCH names. Both paths fold the score call first,
 * since the retrieval requires folded constants, and pass on only the direction of the leading
 * sort key. They differ when the retrieval does not serve: the row path projects and sorts its
 * input itself, while the MATCH path returns none and leaves both clauses to its caller.
 */
#include "engine/graph/cypher/exec/retrieval/text_retrieval_clause.h"

#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/node_type_source.h"
#include "engine/graph/cypher/exec/projection/top_k_projection.h"
#include "engine/graph/cypher/exec/retrieval/text_retrieval.h"

namespace tarnel::engine::cypher {
namespace {

// Without sort keys this is false, which the retrieval treats like an ascending order and does not
// serve.
bool first_key_descending(const Clause::FusedTextBm25TopK& clause) {
  return !clause.sort_keys.empty() && !clause.sort_keys.front().ascending;
}

}  // namespace

Result<RowSet, EngineError> execute_fused_text_bm25_top_k(CypherExecutor& executor,
                                                          const Clause::FusedTextBm25TopK& clause,
                                                          RowSet input) {
  if (clause.limit != 0 && !input.rows.empty()) {
    const Expression call = fold_constant_subexpressions(executor, clause.score_call);
    TARNEL_TRY(std::optional<RowSet> served,
               execute_text_retrieval(executor, call, first_key_descending(clause), clause.limit,
                                      RetrievalSource::rows(input.rows), clause.return_clause.items,
                                      clause.score_item_index));
    // An error has already returned by this point, so the projection below runs only for a call
    // that was not served. `input` is moved only there, after the retrieval has finished with its
    // rows.
    if (served) return std::move(*served);
  }
  return project_top_k(executor, clause.return_clause.items, clause.sort_keys, clause.limit,
                       std::move(input));
}

std::optional<Result<RowSet, EngineError>> try_text_retrieval(
    CypherExecutor& executor, const MatchClause& match, const Clause::FusedTextBm25TopK& clause) {
  using Outcome = std::optional<Result<RowSet, EngineError>>;
  // Three results are told apart: an error ends the query, an empty optional means the MATCH does
  // not fit, and a value names the type and variable.
  auto stream = match_node_type_stream_source(executor, match);
  if (!stream) return Outcome(std::unexpected(std::move(stream).error()));
  if (!stream->has_value()) return std::nullopt;
  const NodeTypeStreamSource& population = **stream;
  // The same list the stream source found, with random access to its positions.
  std::optional<PopulationNodes> nodes =
      population_nodes_of_type(executor.graph().type_index, population.type_name);
  // A missing list or one of another length is not served, because hits refer to nodes by their
  // position in the list.
  if (!nodes || nodes->size() != population.nodes.size()) return std::nullopt;

  const Expression call = fold_constant_subexpressions(executor, clause.score_call);
  const RetrievalSource source = RetrievalSource::population(population.variable, *nodes);
  TextRetrievalOutcome outcome =
      execute_text_retrieval(executor, call, first_key_descending(clause), clause.limit, source,
                             clause.return_clause.items, clause.score_item_index);
  if (!outcome) return Outcome(std::unexpected(std::move(outcome).error()));
  if (!*outcome) return std::nullopt;
  return Outcome(std::move(**outcome));
}

}  // namespace tarnel::engine::cypher
