#include "engine/graph/cypher/exec/retrieval/text_retrieval.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/text_index_refresh.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/text_bm25.h"
#include "engine/graph/cypher/exec/retrieval/text_bm25_top_k.h"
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

// The candidates' nodes in source order, when every one is a live node of `type_key` with a
// document in `core` and they rise strictly; none otherwise. The deadline and the cancel flag are
// tested every 4,096 candidates, the first included.
Result<std::optional<std::vector<std::uint32_t>>, EngineError> indexed_source_nodes(
    const CypherExecutor& executor, const RetrievalSource& source, std::string_view variable,
    InternedKey type_key, const TextIndexCore& core) {
  const std::optional<std::vector<std::uint32_t>> mismatch;
  const GraphBackend& backend = executor.graph().backend;
  std::vector<std::uint32_t> nodes;
  nodes.reserve(population_len(source));
  const auto admit = [&](std::uint32_t node) -> Result<bool, EngineError> {
    if (auto stop = check_deadline_or_cancel(executor, nodes.size())) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    if (!nodes.empty() && node <= nodes.back()) return false;
    const std::optional<InternedKey> type = backend_node_type(backend, node);
    if (!type || *type != type_key || !core.forward.contains(node)) return false;
    nodes.push_back(node);
    return true;
  };
  if (const auto* rows = source.as_rows()) {
    for (const ResultRow& row : rows->rows) {
      const std::uint32_t* node = row.node_binding(variable);
      if (node == nullptr) return mismatch;
      TARNEL_TRY(const bool admitted, admit(*node));
      if (!admitted) return mismatch;
    }
  } else {
    for (const std::uint32_t node : source.as_population()->nodes.list()) {
      TARNEL_TRY(const bool admitted, admit(node));
      if (!admitted) return mismatch;
    }
  }
  return std::optional(std::move(nodes));
}

}  // namespace

Result<bool, EngineError> text_retrieval_preflight(const CypherExecutor& executor,
                                                   std::span<const Expression> args,
                                                   const ResultRow& row, std::string_view type_name,
                                                   std::uint64_t population, std::uint64_t limit) {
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
  return documents >= limit && documents == population;
}

void pad_text_hits(std::vector<RetrievalHit>& hits, std::uint64_t population, std::uint64_t limit) {
  if (hits.size() >= limit) return;
  std::vector<std::uint64_t> taken;
  taken.reserve(hits.size());
  for (const RetrievalHit& hit : hits) taken.push_back(hit.position);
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
    if (index->refresh_counter.load(std::memory_order_acquire) != call.index_stamp ||
        limit > documents || documents != size) {
      return kNotServed;
    }
    const std::vector<TextCandidate> candidates = bm25_top_candidates(*index, call.terms, limit);
    candidate_count = candidates.size();
    TARNEL_TRY(
        const std::optional<std::vector<std::uint32_t>> nodes,
        indexed_source_nodes(executor, source, variable, InternedKey::of(type_name), index->core));
    if (!nodes) return kNotServed;
    hits.reserve(limit);
    for (const TextCandidate& candidate : candidates) {
      const auto at = std::lower_bound(nodes->begin(), nodes->end(), candidate.node);
      if (at == nodes->end() || *at != candidate.node) continue;
      hits.push_back(
          {static_cast<std::uint64_t>(at - nodes->begin()), Value::float64(candidate.score)});
    }
  }
  if (hits.size() < candidate_count) return kNotServed;
  pad_text_hits(hits, size, limit);
  if (hits.size() < limit) return kNotServed;
  TARNEL_TRY(RowSet rows,
             bind_retrieval_hits(executor, hits, score_call, source, items, score_item_index));
  return std::optional(std::move(rows));
}

}  // namespace tarnel::engine::cypher
