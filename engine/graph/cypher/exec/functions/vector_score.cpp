/*
 * Scores a bound node's stored vector against a query vector, and computes the length of such a
 * stored vector. For a score, the call checks its arguments, resolves the node to a type name,
 * then takes a prepared call from the run's retrieval slots or builds one and offers it to them.
 * Prepared calls are shared as pointers to const, so whatever belongs to one row (the node and its
 * vector) stays outside them. A node that is unbound, unresolved or without a vector gives Null,
 * while bad arguments and a missing store are errors. The norm uses no slot and repeats its
 * lookups for each row.
 */
#include "engine/graph/cypher/exec/functions/vector_score.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/run_caches.h"
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/indexes/embedding_vectors.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// Narrows one element to a 32-bit float, so large integers round: 16777217 becomes 16777216. A
// Null element is an error like any other kind that is not a number.
Result<float, EngineError> query_element(const Value& v) {
  if (v.kind() == ValueKind::Int64) return static_cast<float>(v.as_int64());
  if (v.kind() == ValueKind::Float64) return static_cast<float>(v.as_float64());
  return std::unexpected(EngineError::execution(fmt::format(
      "vector_score(): query vector elements must be numeric, got {}", debug_string(v))));
}

// Stops at the first element that is not a number. An empty list gives an empty vector here; its
// length is compared with the store's dimension only when a node is scored.
Result<std::vector<float>, EngineError> query_of_values(std::span<const Value> items) {
  std::vector<float> query;
  query.reserve(items.size());
  for (const Value& item : items) {
    TARNEL_TRY(const float x, query_element(item));
    query.push_back(x);
  }
  return query;
}

// The node's type name; none when the node does not resolve.
Result<std::optional<std::string>, EngineError> node_type_name(const DirGraph& graph,
                                                               std::uint32_t node) {
  // Tested before the type is read, so a binding whose node no longer resolves ends as a Null
  // score and not as an error.
  if (!storage_resolve_node(graph.backend, node)) return std::optional<std::string>{};
  const std::optional<InternedKey> type = backend_node_type(graph.backend, node);
  if (!type) return std::optional<std::string>{};
  TARNEL_TRY(const std::string_view name, graph.interner.resolve(*type));
  // Copies the name into a string of its own, so the result does not depend on the interner's
  // storage.
  return std::optional<std::string>(std::string(name));
}

// Null both when the argument is not a variable and when the row does not bind it. Callers reject
// the first case beforehand, so for them null means an unbound node. The pointer comes from the
// row and must not be kept beyond it.
const std::uint32_t* bound_node(const Expression& arg, const ResultRow& row) {
  const auto* variable = arg.as<Expression::Variable>();
  return variable != nullptr ? row.node_binding(variable->name) : nullptr;
}

}  // namespace

// Tries the cheapest source first: a list literal is evaluated item by item straight into floats,
// a held list is read in place, and anything else is evaluated to a value and judged by its kind.
Result<std::vector<float>, EngineError> eval_query_vector(const CypherExecutor& ex,
                                                          const Expression& query,
                                                          const ResultRow& row) {
  if (const auto* list = query.as<Expression::ListLiteral>()) {
    std::vector<float> out;
    out.reserve(list->items.size());
    for (const Expression& item : list->items) {
      TARNEL_TRY(const Value v, evaluate_expression(ex, item, row));
      TARNEL_TRY(const float x, query_element(v));
      out.push_back(x);
    }
    return out;
  }
  // A parameter's or literal's list is read where it is, not copied first.
  const Value* held = nullptr;
  if (const auto* parameter = query.as<Expression::Parameter>()) {
    held = executor_param(ex, parameter->name);
  } else if (const auto* literal = query.as<Expression::Literal>()) {
    held = &literal->value;
  }
  // A held value that is not a list, such as the text "[0.1, 0.2]", falls through to the general
  // evaluation below, where text is parsed.
  if (held != nullptr && held->kind() == ValueKind::List) return query_of_values(held->as_list());
  TARNEL_TRY(const Value v, evaluate_expression(ex, query, row));
  if (v.kind() == ValueKind::List) return query_of_values(v.as_list());
  if (v.kind() == ValueKind::String) {
    auto parsed = parse_query_vector_text(v.as_string());
    if (!parsed) return std::unexpected(EngineError::execution(std::move(parsed).error()));
    return std::move(*parsed);
  }
  // A Null query vector also ends here: it is an error, unlike an unbound node, which gives a Null
  // score.
  return std::unexpected(
      EngineError::execution("vector_score(): query vector must be a list of numbers"));
}

std::string missing_embedding_message(const DirGraph& graph, std::string_view store_name,
                                      std::string_view type_name) {
  std::string message = fmt::format("vector_score(): no embedding '{}' found for node type '{}'",
                                    store_name, type_name);
  // The hint is for a caller who passed the text column: for 'summary', when the type has a store
  // 'summary_emb', the message proposes that name.
  const std::string suggestion = std::string(store_name) + "_emb";
  if (graph_find_embedding_store(graph, type_name, suggestion) != nullptr) {
    message += fmt::format(
        ". Did you mean '{}'? vector_score() takes the embedding store name; text_score(n, '{}', "
        "<query text>) takes the text column.",
        suggestion, store_name);
  }
  return message;
}

Result<VectorScoreOptions, EngineError> eval_vector_score_options(const CypherExecutor& ex,
                                                                  Args args, const ResultRow& row) {
  std::vector<Value> extras;
  // Arguments 0 to 2 are the node, the store name and the query, so a call of four arguments
  // leaves one extra. With three the loop does not run and the parser gets an empty list.
  for (std::size_t i = 3; i < args.size(); ++i) {
    TARNEL_TRY(Value extra, evaluate_expression(ex, args[i], row));
    extras.push_back(std::move(extra));
  }
  auto options = parse_vector_score_options(extras);
  if (!options) return std::unexpected(EngineError::execution(std::move(options).error()));
  return *options;
}

// Evaluates in argument order and looks for the store last, so a malformed query vector is
// reported before a missing store. Expects at least three arguments, which vector_score_call
// checks. The length of the query is not compared with the store here.
Result<VectorScoreCall, EngineError> prepare_vector_score_call(const CypherExecutor& ex, Args args,
                                                               const ResultRow& row,
                                                               std::string_view type_name) {
  TARNEL_TRY(const Value store_name, evaluate_expression(ex, args[1], row));
  if (!is_string(store_name)) {
    return std::unexpected(
        EngineError::execution("vector_score(): second argument must be a string property name"));
  }
  TARNEL_TRY(std::vector<float> query, eval_query_vector(ex, args[2], row));
  TARNEL_TRY(const VectorScoreOptions options, eval_vector_score_options(ex, args, row));
  const DirGraph& graph = ex.graph();
  const EmbeddingStore* store =
      graph_find_embedding_store(graph, type_name, store_name.as_string());
  if (store == nullptr) {
    return std::unexpected(EngineError::execution(
        missing_embedding_message(graph, store_name.as_string(), type_name)));
  }
  std::uint8_t metric = kMetricCosine;
  // A metric named in the call wins without reading the store's own. Otherwise the stored name
  // must map to a known metric, or the call fails before anything is prepared from it.
  if (options.metric) {
    metric = static_cast<std::uint8_t>(*options.metric);
  } else {
    const std::string_view stored = embedding_store_metric_name(*store);
    metric = vector_metric_from_name(stored);
    if (metric == kMetricUnknown) {
      return std::unexpected(EngineError::execution(
          fmt::format("vector_score(): unknown stored metric '{}'", stored)));
    }
  }
  VectorScoreCall call;
  call.type_name = std::string(type_name);
  call.store_name = store_name.as_string();
  // Must come before the move on the next line, which leaves the local query without its elements.
  call.prepared = vector_metric_prepare(metric, query);
  call.query = std::move(query);
  // Set only when the arguments have literal forms; vector_score_call_for reads this to decide
  // whether the call gets a key.
  call.literal_forms = literal_call_args(args);
  return call;
}

Result<std::shared_ptr<const VectorScoreCall>, EngineError> vector_score_call_for(
    const CypherExecutor& ex, Args args, const ResultRow& row, std::string_view type_name) {
  RetrievalSlots& slots = run_caches(ex).retrieval_slots;
  std::shared_ptr<const PreparedRetrieval> prepared;
  // A hit skips evaluating the store name, query and options for this row. The type name is part
  // of the lookup, so nodes of two types do not share a prepared call even when the arguments are
  // the same.
  if (const RetrievalSlotEntry* hit = retrieval_cache_lookup(slots, type_name, args)) {
    prepared = hit->prepared;
  } else {
    TARNEL_TRY(VectorScoreCall fresh, prepare_vector_score_call(ex, args, row, type_name));
    std::optional<std::vector<Value>> has_key;
    // An engaged but empty list marks an entry that has a key, and nullopt one that has none. It
    // has to be settled before fresh is moved into the entry below.
    if (fresh.literal_forms) has_key.emplace();
    RetrievalSlotEntry entry{std::string(type_name), std::move(has_key),
                             std::make_shared<const VectorScoreCall>(std::move(fresh))};
    TARNEL_TRY(const RetrievalSlotEntry* cached, executor_slot_cache_offer(slots, entry));
    // When the offer returns an entry, that one is used, so threads that prepared the same key at
    // once end up sharing one call. When it returns null, the call prepared here serves this row
    // alone.
    prepared = cached != nullptr ? cached->prepared : std::move(entry.prepared);
  }
  // The cast makes no check at run time, so an entry found under these arguments must hold a
  // VectorScoreCall.
  return std::static_pointer_cast<const VectorScoreCall>(std::move(prepared));
}

EvalResult vector_score_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  // The count is checked first because the code below indexes args[0] to args[2] without looking
  // again.
  if (args.size() < 3 || args.size() > 5) {
    return function_error(
        "vector_score() requires 3-5 arguments: (node, property, query_vector [, metric] [, "
        "options])");
  }
  if (!args[0].is<Expression::Variable>()) {
    return function_error("vector_score(): first argument must be a node variable");
  }
  const std::uint32_t* node = bound_node(args[0], row);
  // Returns before the other arguments are evaluated, so a row with an unbound node gives Null
  // even when its query vector is malformed.
  if (node == nullptr) return Value::null();
  const DirGraph& graph = ex.graph();
  TARNEL_TRY(const std::optional<std::string> type_name, node_type_name(graph, *node));
  if (!type_name) return Value::null();

  TARNEL_TRY(const std::shared_ptr<const VectorScoreCall> prepared,
             vector_score_call_for(ex, args, row, *type_name));
  const VectorScoreCall& call = *prepared;

  // Looked up again because the prepared call carries the store's name and no pointer to it.
  const EmbeddingStore* store = graph_find_embedding_store(graph, call.type_name, call.store_name);
  if (store == nullptr) {
    return function_error(missing_embedding_message(graph, call.store_name, call.type_name));
  }
  // Compared before the node's vector is fetched, so a query of 3 numbers against a store of
  // dimension 4 fails even for a node that has no vector.
  if (call.query.size() != store->dimension) {
    return function_error(fmt::format(
        "vector_score(): query vector dimension {} does not match embedding dimension {}",
        call.query.size(), store->dimension));
  }
  const std::optional<EmbeddingVector> vector = embedding_vector_of_node(*store, *node);
  if (!vector) return Value::null();
  const float score = vector_metric_score(call.prepared, call.query, vector->values, vector->norm);
  // The score is computed in 32 bits and only then widened, so it keeps 32-bit precision.
  return Value::float64(static_cast<double>(score));
}

// Follows the same order as vector_score_call: argument shape first, then the node, then the store
// name. An unbound node therefore gives Null before the name's type is checked.
EvalResult embedding_norm_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2)
    return function_error("embedding_norm() requires 2 arguments: (node, property)");
  if (!args[0].is<Expression::Variable>()) {
    return function_error("embedding_norm(): first argument must be a node variable");
  }
  const std::uint32_t* node = bound_node(args[0], row);
  if (node == nullptr) return Value::null();
  TARNEL_TRY(const Value store_name, evaluate_expression(ex, args[1], row));
  if (!is_string(store_name)) {
    return function_error("embedding_norm(): second argument must be a string property name");
  }
  const DirGraph& graph = ex.graph();
  TARNEL_TRY(const std::optional<std::string> type_name, node_type_name(graph, *node));
  if (!type_name) return Value::null();
  const EmbeddingStore* store =
      graph_find_embedding_store(graph, *type_name, store_name.as_string());
  if (store == nullptr) {
    return function_error(
        fmt::format("embedding_norm(): no embedding '{}' found for node type '{}'",
                    store_name.as_string(), *type_name));
  }
  const std::optional<EmbeddingVector> vector = embedding_vector_of_node(*store, *node);
  if (!vector) return Value::null();
  // Summed afresh from the stored values in 32-bit floats: [3, 4] gives 9 + 16 = 25 and so 5. A
  // vector of zeros gives 0, not Null.
  float squares = 0;
  for (const float x : vector->values) squares += x * x;
  return Value::float64(static_cast<double>(std::sqrt(squares)));
}

}  // namespace tarnel::engine::cypher
