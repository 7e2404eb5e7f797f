/*
 * Answers "the best `limit` rows by vector score" through vector retrieval instead of scoring and
 * sorting every row. One entry works on rows already matched and always finishes the clause,
 * falling back to an ordinary top-k projection. The other tries to answer the MATCH and the top-k
 * together from all nodes of one type, and returns an empty optional when that shortcut does not
 * apply. Both fold the constant parts of the score call once, before any row is looked at.
 */
#include "engine/graph/cypher/exec/retrieval/fused_vector_score_top_k.h"

#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/node_type_source.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/projection/top_k_projection.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"
#include "engine/graph/cypher/exec/retrieval/vector_retrieval.h"
#include "engine/graph/indexes/embedding_store_refresh.h"
#include "engine/graph/indexes/embedding_vectors.h"

namespace tarnel::engine::cypher {
namespace {

// ORDER BY the score, as the planner would have written it for the unfused clause: the RETURN
// item the key names, or the call itself; nulls first when descending.
FusedSortKey score_sort_key(const Clause::FusedVectorScoreTopK& clause) {
  FusedSortKey key;
  key.expression = clause.score_call;
  key.ascending = !clause.descending;
  key.nulls = clause.descending ? NullsOrder::First : NullsOrder::Last;
  if (clause.score_item_index != kScoreIsOrderExpression) key.return_item = clause.score_item_index;
  return key;
}

}  // namespace

Result<RowSet, EngineError> execute_fused_vector_score_top_k(
    CypherExecutor& executor, const Clause::FusedVectorScoreTopK& clause, RowSet input) {
  const std::vector<ReturnItem>& items = clause.return_clause.items;
  // The column names are set even without rows, so later clauses and the result still see the
  // clause's shape.
  if (clause.limit == 0 || input.rows.empty()) {
    RowSet empty;
    empty.columns = projection_column_names(items);
    return empty;
  }
  const Expression score_call = fold_constant_subexpressions(executor, clause.score_call);
  const RetrievalSource source = RetrievalSource::rows(input.rows);
  // Of the three outcomes, an error ends the query, served rows are the finished projection, and a
  // fallback means the rows still have to be scored here. `input` is moved only in that last case,
  // after retrieval has finished with it.
  RetrievalOutcome outcome =
      execute_vector_retrieval(executor, score_call, clause.descending, clause.limit, source, items,
                               clause.score_item_index);
  if (auto* error = std::get_if<RetrievalOutcome::Error>(&outcome.kind)) {
    return std::unexpected(std::move(error->error));
  }
  if (auto* served = std::get_if<RetrievalOutcome::Served>(&outcome.kind)) {
    executor_record_diagnostic(executor, std::move(served->diagnostic));
    return std::move(served->rows);
  }
  // Error and Served have returned by now, so the outcome must hold Fallback; `std::get` would
  // throw for anything else.
  executor_record_diagnostic(
      executor, std::move(std::get<RetrievalOutcome::Fallback>(outcome.kind).diagnostic));
  const FusedSortKey key = score_sort_key(clause);
  // The span covers the single local key, which stays alive for the whole call.
  return project_top_k(executor, items, std::span<const FusedSortKey>(&key, 1), clause.limit,
                       std::move(input));
}

// The result has three states: an empty optional when the shortcut does not apply, an error that
// is itself the answer, and the finished rows. No diagnostic is recorded on the way to an empty
// optional, so declining leaves no trace in the query's stats.
std::optional<Result<RowSet, EngineError>> try_fused_vector_retrieval(
    CypherExecutor& executor, const MatchClause& match,
    const Clause::FusedVectorScoreTopK& clause) {
  using Answer = std::optional<Result<RowSet, EngineError>>;
  if (!clause.descending || clause.limit == 0) return std::nullopt;
  auto population = match_node_type_stream_source(executor, match);
  if (!population) return Answer(std::unexpected(std::move(population).error()));
  // No usable type source or an empty population declines instead of answering with zero rows. It
  // also ensures that the row at index 0 read below exists.
  if (!*population || (*population)->nodes.size() == 0) return std::nullopt;
  std::optional<PopulationNodes> nodes =
      population_nodes_of_type(executor.graph().type_index, (*population)->type_name);
  if (!nodes || nodes->size() == 0) return std::nullopt;

  const Expression score_call = fold_constant_subexpressions(executor, clause.score_call);
  const RetrievalSource source = RetrievalSource::population((*population)->variable, *nodes);
  auto first = retrieval_row_at(source, 0);
  if (!first) return Answer(std::unexpected(std::move(first).error()));
  // The call is parsed once, against the first node's row, and that parse decides for the whole
  // population.
  auto parsed = parse_vector_score_call(executor, score_call, first->get());
  if (!parsed) return Answer(std::unexpected(std::move(parsed).error()));
  // The score must be on the variable the MATCH binds; a call on another variable cannot be
  // answered from this population.
  if (!*parsed || (*parsed)->variable != (*population)->variable) return std::nullopt;
  const ParsedVectorScoreCall& call = **parsed;
  const EmbeddingStore* store =
      graph_find_embedding_store(executor.graph(), (*population)->type_name, call.property);
  if (store == nullptr) return std::nullopt;

  const std::vector<ReturnItem>& items = clause.return_clause.items;
  // An exact request, or a store without an index, scores the population directly, so index lag
  // does not matter on this path. An empty inner optional declines as well.
  if (call.exact || !embedding_store_has_index(*store)) {
    auto rows = vector_exact_top_k(executor, call, score_call, clause.limit, source, items,
                                   clause.score_item_index);
    if (!rows) return Answer(std::unexpected(std::move(rows).error()));
    if (!*rows) return std::nullopt;
    return Answer(std::move(**rows));
  }
  // A lagging index is left to the dispatcher, which refreshes it or reports why it could not.
  if (embedding_store_lag(*store) > 0) return std::nullopt;
  RetrievalOutcome outcome =
      execute_vector_retrieval(executor, score_call, clause.descending, clause.limit, source, items,
                               clause.score_item_index);
  if (auto* error = std::get_if<RetrievalOutcome::Error>(&outcome.kind)) {
    return Answer(std::unexpected(std::move(error->error)));
  }
  if (auto* served = std::get_if<RetrievalOutcome::Served>(&outcome.kind)) {
    executor_record_diagnostic(executor, std::move(served->diagnostic));
    return Answer(std::move(served->rows));
  }
  // What remains is Fallback. Its diagnostic is dropped, since the clause is not answered here and
  // `execute_fused_vector_score_top_k` records its own when it runs over the matched rows.
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
