/*
 * Scores a node's text against a query with BM25, using a text index held by the graph.
 * text_bm25_call resolves the node and its type, then takes a prepared call from the run's single
 * slot or has prepare_bm25_call evaluate the arguments, look up the index and derive the query
 * terms. score_bm25_call does the scoring under the index's shared lock. The refresh counter ties
 * prepared terms to the index state they came from, so a call kept across rows still scores
 * correctly after a refresh.
 */
#include "engine/graph/cypher/exec/functions/text_bm25.h"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/text_index_refresh.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/run_caches.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// Besides how to build the index, the message names the properties of the same type that are
// indexed, which helps when the property name was mistyped.
std::string missing_index_message(const DirGraph& graph, std::string_view type_name,
                                  std::string_view property) {
  std::string message = fmt::format(
      "text_bm25(): no text index on '{0}.{1}'. BM25 ranking is opt-in — build one with "
      "build_text_index('{0}', '{1}'); every binding reaches it (this engine reads the text "
      "indexes stored in the graph file: build it where the graph is written, then open the "
      "graph again).",
      type_name, property);
  std::string indexed;
  for (const auto& [type, other] : graph_list_text_indexes(graph)) {
    if (type != type_name) continue;
    indexed += (indexed.empty() ? "" : ", ") + other;
  }
  if (!indexed.empty()) message += fmt::format(" Indexed on '{}' today: {}.", type_name, indexed);
  return message;
}

// Catches the index up when it lags by at most its limit on a graph queries may change;
// otherwise warns once per distinct text.
void check_freshness(const CypherExecutor& ex, TextIndex& index, std::string_view type_name,
                     std::string_view property) {
  const DirGraph& graph = ex.graph();
  const std::uint64_t unindexed = text_index_unindexed_count(index, graph);
  if (unindexed == 0) return;
  // Relaxed order is enough, as the limit is a lone number that no other data is read through.
  const std::uint64_t limit = index.auto_refresh_limit.load(std::memory_order_relaxed);
  std::string reason;
  // Read-only is tested first, so such a graph gets the warning even when the lag is within the
  // limit. With a limit of 0, any lag warns.
  if (graph.read_only) {
    reason = "and this graph is read-only, so a query cannot catch it up";
  } else if (unindexed <= limit) {
    (void)text_index_build_batch(index, graph, type_name, graph.read_only);
    return;
  } else {
    reason = fmt::format("over its auto_refresh_limit of {}", limit);
  }
  executor_push_warning(
      run_caches(ex),
      fmt::format("text index '{0}.{1}' is stale: up to {2} documents are unindexed, {3} — those "
                  "rows score null. Rebuild with build_text_index('{0}', '{1}').",
                  type_name, property, unindexed, reason));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> graph_list_text_indexes(const DirGraph& graph) {
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(graph.text_indexes.size());
  // The registry is ordered by (type, property) already.
  for (const auto& [key, index] : graph.text_indexes) {
    // An entry may hold no index; it is left out here, and graph_find_text_index returns null for
    // it just as for an absent key.
    if (index != nullptr) keys.push_back(key);
  }
  return keys;
}

// The graph keeps ownership of the result. The index can be changed through a const graph, which
// check_freshness relies on to catch it up during a query.
TextIndex* graph_find_text_index(const DirGraph& graph, std::string_view type_name,
                                 std::string_view property) {
  const auto it =
      graph.text_indexes.find(std::make_pair(std::string(type_name), std::string(property)));
  return it != graph.text_indexes.end() ? it->second.get() : nullptr;
}

// Reads the index core, so the index's lock must be held; both callers hold it shared.
std::vector<TextQueryTerm> bm25_query_terms(const TextIndex& index, std::string_view query) {
  return text_query_terms(index.core, query);
}

// Reads args[1] and args[2] unchecked, so the caller must have counted the arguments.
Result<Bm25Call, EngineError> prepare_bm25_call(const CypherExecutor& ex, Args args,
                                                const ResultRow& row, std::string_view type_name) {
  TARNEL_TRY(const Value property, evaluate_expression(ex, args[1], row));
  if (!is_string(property)) {
    return std::unexpected(
        EngineError::execution("text_bm25(): second argument must be a string property name"));
  }
  TARNEL_TRY(const Value query, evaluate_expression(ex, args[2], row));
  // A Null query is accepted and leaves query_text unset, which later scores Null. The index must
  // exist even then.
  if (!is_string(query) && !query.is_null()) {
    return std::unexpected(
        EngineError::execution("text_bm25(): third argument must be a query string"));
  }
  const DirGraph& graph = ex.graph();
  TextIndex* index = graph_find_text_index(graph, type_name, property.as_string());
  if (index == nullptr) {
    return std::unexpected(
        EngineError::execution(missing_index_message(graph, type_name, property.as_string())));
  }
  // Comes before the shared lock below, so a catch-up does not run while this call holds it, and
  // the query terms are derived from the index as caught up.
  check_freshness(ex, *index, type_name, property.as_string());
  Bm25Call call;
  call.type_name = std::string(type_name);
  call.property = std::string(property.as_string());
  if (is_string(query)) call.query_text = std::string(query.as_string());
  const std::shared_lock lock(index->lock);
  if (call.query_text) call.terms = bm25_query_terms(*index, *call.query_text);
  // Read under the same lock as the terms, so the stamp and the terms describe one state of the
  // index.
  call.index_stamp = index->refresh_counter.load(std::memory_order_acquire);
  call.literal_forms = literal_call_args(args);
  return call;
}

EvalResult score_bm25_call(const CypherExecutor& ex, const Bm25Call& call, std::uint32_t node) {
  if (!call.query_text) return Value::null();
  const DirGraph& graph = ex.graph();
  // Looked up again by name on each row, because a prepared call keeps names and not a pointer
  // that could outlive the index.
  const TextIndex* index = graph_find_text_index(graph, call.type_name, call.property);
  if (index == nullptr) {
    return function_error(missing_index_message(graph, call.type_name, call.property));
  }
  const std::shared_lock lock(index->lock);
  // A node the index does not hold scores Null, which keeps it apart from an indexed node that
  // scores 0.
  if (!index->core.forward.contains(node)) return Value::null();
  // The index changed since the call was prepared, so the terms are derived afresh for this row.
  // The prepared call is const and keeps its old stamp, so later rows that use it take this path
  // too.
  if (index->refresh_counter.load(std::memory_order_acquire) != call.index_stamp) {
    const std::vector<TextQueryTerm> terms = bm25_query_terms(*index, *call.query_text);
    return Value::float64(bm25_score_document(index->core, node, terms));
  }
  return Value::float64(bm25_score_document(index->core, node, call.terms));
}

EvalResult text_bm25_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 3) {
    return function_error("text_bm25() requires 3 arguments: (node, property, query_text)");
  }
  const auto* variable = args[0].as<Expression::Variable>();
  if (variable == nullptr)
    return function_error("text_bm25(): first argument must be a node variable");
  const std::uint32_t* node = row.node_binding(variable->name);
  const DirGraph& graph = ex.graph();
  // An unbound variable and a node that no longer resolves both give Null, not an error.
  if (node == nullptr || !storage_resolve_node(graph.backend, *node)) return Value::null();
  const std::optional<InternedKey> type = backend_node_type(graph.backend, *node);
  if (!type) return Value::null();
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(*type));

  // The slot keeps the first call with a key (its property and query written as literals or
  // parameters) for this node type; any other call is prepared for its own row.
  TextScoreSlot& slot = run_caches(ex).text_score_slot;
  // A hit skips evaluating the property and the query, and also the freshness check, which belongs
  // to preparation.
  if (const TextScoreEntry* hit = bm25_slot_lookup(slot, type_name, args)) {
    return score_bm25_call(ex, static_cast<const Bm25Call&>(*hit->prepared), *node);
  }
  TARNEL_TRY(Bm25Call fresh, prepare_bm25_call(ex, args, row, type_name));
  // The entry copies its names and text from the fresh call, so it must be built before the move
  // on the next statement empties it.
  TextScoreEntry entry{std::string(type_name), fresh.property, fresh.query_text.value_or(""),
                       nullptr};
  auto prepared = std::make_shared<const Bm25Call>(std::move(fresh));
  EvalResult score = score_bm25_call(ex, *prepared, *node);
  // Only an empty slot is offered the call, after scoring, because the move gives up this
  // function's hold on it. Rows of another node type therefore leave the slot alone and prepare
  // their own call each time.
  if (slot.get() == nullptr) {
    entry.prepared = std::move(prepared);
    TARNEL_TRY_VOID(bm25_slot_offer(slot, entry));
  }
  return score;
}

}  // namespace tarnel::engine::cypher
