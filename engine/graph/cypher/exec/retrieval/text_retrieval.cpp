/*
 * Answers a descending text score top-k from the index's postings instead of scoring each row. The
 * call is checked first, then the index, then the candidates; a mismatch returns an empty optional
 * so that the caller can take another path, while failed evaluation or cancellation is an error.
 * The postings rank the whole index, so the answer holds just when source and index contain the
 * same nodes: equal counts plus a walk that admits distinct, indexed nodes establish that. The
 * walk's verdict on a population can be memoised. Hits are then padded with zero scores and bound
 * to rows.
 */
#include "engine/graph/cypher/exec/retrieval/text_retrieval.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/text_index_refresh.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/text_bm25.h"
#include "engine/graph/cypher/exec/retrieval/text_bm25_top_k.h"
#include "engine/graph/indexes/population_memo.h"
#include "engine/graph/indexes/text_index.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

const TextRetrievalOutcome kNotServed = std::optional<RowSet>();

// The call's arguments when it is text_bm25(variable, ..., ...), else nullptr.
const std::vector<Expression>* servable_arguments(const Expression& score_call) {
  const auto* call = score_call.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != "text_bm25" || call->args.size() != 3) return nullptr;
  if (!call->args[0].is<Expression::Variable>()) return nullptr;
  return &call->args;
}

// Where the candidates lie in the source: the rows' nodes in row order, or the population itself
// (a position by binary search, the list rising strictly).
struct IndexedSource {
  std::vector<std::uint32_t> rows;
  const PopulationNodes* population = nullptr;

  // Relies on `rows` having passed `admit`, which refuses any node that does not rise.
  [[nodiscard]] std::optional<std::uint64_t> position_of(std::uint32_t node) const {
    if (population != nullptr) return population->position_of(node);
    const auto at = std::lower_bound(rows.begin(), rows.end(), node);
    if (at == rows.end() || *at != node) return std::nullopt;
    return static_cast<std::uint64_t>(at - rows.begin());
  }
};

// The candidates' positions, when every candidate is a live node of `type_key` with a document in
// `index`'s core and they rise strictly; none otherwise. The deadline and the cancel flag are
// tested every 4,096 candidates, the first included. A population's answer is kept in the index's
// population memo (keyed with the graph's identity and the index's refresh count), so the next
// query over the same population and index does not walk it. Requires: the caller holds the
// index's lock shared.
Result<std::optional<IndexedSource>, EngineError> indexed_source_nodes(
    const CypherExecutor& executor, const RetrievalSource& source, std::string_view variable,
    InternedKey type_key, const TextIndex& index) {
  const std::optional<IndexedSource> mismatch;
  const TextIndexCore& core = index.core;
  const DirGraph& graph = executor.graph();
  const GraphBackend& backend = graph.backend;
  std::uint64_t admitted_count = 0;
  std::optional<std::uint32_t> last;
  const auto admit = [&](std::uint32_t node) -> Result<bool, EngineError> {
    // A stop is returned as an error rather than as false, so an interrupted walk cannot be
    // remembered below as a mismatch.
    if (auto stop = check_deadline_or_cancel(executor, admitted_count)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    // Refuses duplicates as well as disorder: rows binding 4, 7, 7 fail at the second 7. Distinct
    // nodes are what lets equal counts stand for equal sets.
    if (last && node <= *last) return false;
    const std::optional<InternedKey> type = backend_node_type(backend, node);
    if (!type || *type != type_key || !core.forward.contains(node)) return false;
    last = node;
    ++admitted_count;
    return true;
  };
  if (const auto* rows = source.as_rows()) {
    IndexedSource found;
    found.rows.reserve(rows->rows.size());
    for (const ResultRow& row : rows->rows) {
      const std::uint32_t* node = row.node_binding(variable);
      if (node == nullptr) return mismatch;
      TARNEL_TRY(const bool admitted, admit(*node));
      if (!admitted) return mismatch;
      found.rows.push_back(*node);
    }
    return std::optional(std::move(found));
  }

  const PopulationNodes& nodes = source.as_population()->nodes;
  IndexedSource found;
  // Points into `source`, which must outlive the returned value.
  found.population = &nodes;
  std::optional<PopulationMemoKey> key = text_population_key(graph, nodes, index);
  if (key) {
    // A remembered false is as useful as a true: it declines without walking.
    if (const std::optional<bool> known = index.population_memo.find(*key)) {
      return *known ? std::optional(std::move(found)) : mismatch;
    }
  }
  bool matches = true;
  for (const std::uint32_t node : nodes.list()) {
    TARNEL_TRY(const bool admitted, admit(node));
    if (!admitted) {
      matches = false;
      break;
    }
  }
  if (key) {
    // Asked for again because the key took only the addresses; the memo also needs the weak pins
    // to go with them.
    std::optional<PopulationNodes::Identity> identity = nodes.identity();
    if (identity)
      index.population_memo.remember(std::move(*key), std::move(identity->pins), matches);
  }
  return matches ? std::optional(std::move(found)) : mismatch;
}

}  // namespace

std::optional<PopulationMemoKey> text_population_key(const DirGraph& graph,
                                                     const PopulationNodes& nodes,
                                                     const TextIndex& index) {
  std::optional<PopulationNodes::Identity> identity = nodes.identity();
  if (!identity) return std::nullopt;
  // The key gathers what the verdict depends on: the graph's state, the index's refresh count,
  // size and address, and the population's size and storage. A change in one of them makes a
  // different key, so the population is walked again.
  PopulationMemoKey key;
  key.graph_number = graph.graph_number;
  key.graph_generation = graph.generation;
  key.index_state = index.refresh_counter.load(std::memory_order_acquire);
  key.index_size = index.core.forward.size();
  key.index_storage = &index.core;
  key.population_size = nodes.size();
  key.population_storage = std::move(identity->storage);
  return key;
}

Result<bool, EngineError> text_retrieval_preflight(const CypherExecutor& executor,
                                                   std::span<const Expression> args,
                                                   const ResultRow& row, std::string_view type_name,
                                                   std::uint64_t population, std::uint64_t limit) {
  // `args[1]` is the property name, so the caller must have checked the argument count.
  TARNEL_TRY(const Value property, evaluate_expression(executor, args[1], row));
  if (property.kind() != ValueKind::String) return false;
  const DirGraph& graph = executor.graph();
  const TextIndex* index = nullptr;
  for (const auto& [key, candidate] : graph.text_indexes) {
    if (key.first == type_name && key.second == property.as_string()) {
      index = candidate.get();
      break;
    }
  }
  if (index == nullptr || text_index_is_stale(*index, graph)) return false;
  const std::shared_lock lock(index->lock);
  const std::uint64_t documents = index->core.forward.size();
  // The lock ends with this call, so the counts can change afterwards; the caller compares them
  // again under its own lock.
  return documents >= limit && documents == population;
}

void pad_text_hits(std::vector<RetrievalHit>& hits, std::uint64_t population, std::uint64_t limit) {
  if (hits.size() >= limit) return;
  std::vector<std::uint64_t> taken;
  taken.reserve(hits.size());
  for (const RetrievalHit& hit : hits) taken.push_back(hit.position);
  // Sorting a copy leaves the hits in score order and lets one cursor move along with `position`.
  // Hits at 4 and 1 with population 6 and limit 5 gain 0, 2 and 3, giving 4, 1, 0, 2, 3.
  std::sort(taken.begin(), taken.end());
  auto next_taken = taken.begin();
  for (std::uint64_t position = 0; position < population && hits.size() < limit; ++position) {
    while (next_taken != taken.end() && *next_taken < position) ++next_taken;
    if (next_taken != taken.end() && *next_taken == position) continue;
    hits.push_back({position, Value::float64(0.0)});
  }
}

TextRetrievalOutcome execute_text_retrieval(const CypherExecutor& executor,
                                            const Expression& score_call, bool descending,
                                            std::uint64_t limit, const RetrievalSource& source,
                                            std::span<const ReturnItem> items,
                                            std::uint64_t score_item_index) {
  // The postings yield highest scores first, so an ascending order is not served from them.
  if (!descending || limit < 1) return kNotServed;
  const std::uint64_t size = population_len(source);
  if (size == 0) return kNotServed;
  const std::vector<Expression>* args = servable_arguments(score_call);
  if (args == nullptr) return kNotServed;
  // Arguments that depend on the row could differ between rows; only literal forms serve.
  if (!literal_to_value((*args)[1]).has_value() || !literal_to_value((*args)[2]).has_value()) {
    return kNotServed;
  }
  const std::string& variable = (*args)[0].as<Expression::Variable>()->name;

  const DirGraph& graph = executor.graph();
  // Position 0 exists, as an empty source has already been declined. Its node supplies the type
  // that the others are later held to; for a population it also checks that the call names the
  // bound variable.
  TARNEL_TRY(const RetrievalRow first, retrieval_row_at(source, 0));
  const std::uint32_t* first_node = first.get().node_binding(variable);
  if (first_node == nullptr) return kNotServed;
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, *first_node);
  if (!view || view->record == nullptr) return kNotServed;
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(view->record->node_type));

  if (source.as_population() != nullptr) {
    TARNEL_TRY(const bool servable,
               text_retrieval_preflight(executor, *args, first.get(), type_name, size, limit));
    if (!servable) return kNotServed;
  }
  TARNEL_TRY(const Bm25Call call, prepare_bm25_call(executor, *args, first.get(), type_name));
  if (!call.query_text) return kNotServed;
  const TextIndex* index = graph_find_text_index(graph, type_name, call.property);
  if (index == nullptr) return kNotServed;

  std::vector<RetrievalHit> hits;
  std::size_t candidate_count = 0;
  {
    const std::shared_lock lock(index->lock);
    const std::uint64_t documents = index->core.forward.size();
    // The terms fit the index only at the refresh count they were prepared under. Equal counts are
    // half of the proof that source and index match: with 100 documents and 90 rows, a top
    // document could belong to no row.
    if (index->refresh_counter.load(std::memory_order_acquire) != call.index_stamp ||
        limit > documents || documents != size) {
      return kNotServed;
    }
    const std::vector<TextCandidate> candidates = bm25_top_candidates(*index, call.terms, limit);
    candidate_count = candidates.size();
    TARNEL_TRY(
        const std::optional<IndexedSource> positions,
        indexed_source_nodes(executor, source, variable, InternedKey::of(type_name), *index));
    if (!positions) return kNotServed;
    hits.reserve(limit);
    for (const TextCandidate& candidate : candidates) {
      const std::optional<std::uint64_t> at = positions->position_of(candidate.node);
      if (!at) continue;
      hits.push_back({*at, Value::float64(candidate.score)});
    }
  }
  // A candidate without a position would leave a gap in the ranking, so the retrieval declines
  // instead of padding over it.
  if (hits.size() < candidate_count) return kNotServed;
  // Documents holding no query term are absent from the candidates, so they fill the remaining
  // places with score 0, in ascending position, which is also ascending node order.
  pad_text_hits(hits, size, limit);
  if (hits.size() < limit) return kNotServed;
  // The hits hold their positions and scores by value, so the rows can be built after the index
  // lock is released.
  TARNEL_TRY(RowSet rows,
             bind_retrieval_hits(executor, hits, score_call, source, items, score_item_index));
  return std::optional(std::move(rows));
}

}  // namespace tarnel::engine::cypher
