/*
 * Answers a top-k vector_score() query from a store's HNSW index, or by scoring every slot of the
 * store. Both paths take the node of row 0 to find the store, and both rest on a population
 * matching the store slot for slot, so that a slot number is also a row position. The index path
 * also accepts plain rows, mapping slots to rows through a filter. It ends as served, as an error,
 * or as a fallback whose diagnostic says why, while the exact path returns rows or none and
 * records its diagnostic itself.
 */
#include "engine/graph/cypher/exec/retrieval/vector_retrieval.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/vector_score.h"
#include "engine/graph/cypher/exec/projection/top_k_selector.h"
#include "engine/graph/cypher/exec/retrieval/population_filter.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_hits.h"
#include "engine/graph/cypher/exec/retrieval/vector_hits.h"
#include "engine/graph/indexes/embedding_store_refresh.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/embedding_vectors.h"
#include "engine/graph/indexes/population_memo.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// Loops test the deadline and cancel flag at steps 0, 4096, 8192 and so on, which keeps the cost
// per step low yet still stops a short loop once at its start.
constexpr std::uint64_t kStopCheckStride = 4096;

RetrievalOutcome error_outcome(EngineError error) {
  return RetrievalOutcome{RetrievalOutcome::Error{std::move(error)}};
}

// Only the reason is replaced, so whatever the diagnostic has gathered so far, such as the
// requested mode or the index name, reaches the caller.
RetrievalOutcome decline(RetrievalDiagnostic diagnostic, std::string reason) {
  diagnostic.reason = std::move(reason);
  return RetrievalOutcome{RetrievalOutcome::Fallback{std::move(diagnostic)}};
}

// A store's slots that have a key node and a whole vector.
std::uint64_t store_slots(const EmbeddingStore& store) {
  // The smaller count bounds the slot loops: 10 key nodes with 8 whole vectors give 8 usable
  // slots.
  return std::min<std::uint64_t>(store.slot_nodes.size(), embedding_store_slot_count(store));
}

std::span<const float> slot_vector(const EmbeddingStore& store, std::uint64_t slot) {
  return embedding_store_slot_vector(store, slot);
}

// A slot past the end of the stored norms gets its norm from the vector itself, so (3, 4) gives 5.
float slot_norm(const EmbeddingStore& store, std::uint64_t slot) {
  if (slot < store.norms.size()) return store.norms[slot];
  float squares = 0;
  for (const float x : slot_vector(store, slot)) squares += x * x;
  return std::sqrt(squares);
}

// The metric a call scores with: its own, else the store's name; none for a name that is none of
// the four.
std::optional<VectorMetric> resolve_metric(const ParsedVectorScoreCall& call,
                                           const EmbeddingStore& store) {
  // The call's own metric wins, and a store without a metric name counts as cosine.
  if (call.metric) return call.metric;
  if (!store.metric_name || *store.metric_name == "cosine") return VectorMetric::Cosine;
  if (*store.metric_name == "dot_product") return VectorMetric::DotProduct;
  if (*store.metric_name == "euclidean") return VectorMetric::Euclidean;
  if (*store.metric_name == "poincare") return VectorMetric::Poincare;
  return std::nullopt;
}

// A plain product would wrap for a huge limit and give a tiny k, so anything above a quarter of
// the maximum becomes the maximum.
std::uint64_t saturating_times_four(std::uint64_t n) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return n > kMax / 4 ? kMax : n * 4;
}

// The node, its type name and its store for row 0 of a retrieval.
struct StoreOfRow {
  std::uint32_t node = 0;
  std::string type_name;
  const EmbeddingStore* store = nullptr;
};

// None when the row does not bind the variable, the node does not resolve or its type has no
// store of that name; an interner without the type's key is an error.
Result<std::optional<StoreOfRow>, EngineError> store_of_row(const CypherExecutor& executor,
                                                            const ResultRow& row,
                                                            std::string_view variable,
                                                            std::string_view property) {
  // Callers read an empty result differently: the index path declines with it, and the exact scan
  // reports an internal error.
  const std::uint32_t* node = row.node_binding(variable);
  if (node == nullptr) return std::optional<StoreOfRow>{};
  const DirGraph& graph = executor.graph();
  if (!storage_resolve_node(graph.backend, *node)) return std::optional<StoreOfRow>{};
  const std::optional<InternedKey> type = backend_node_type(graph.backend, *node);
  if (!type) return std::optional<StoreOfRow>{};
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(*type));
  StoreOfRow found{*node, std::string(type_name), nullptr};
  found.store = graph_find_embedding_store(graph, found.type_name, property);
  if (found.store == nullptr) return std::optional<StoreOfRow>{};
  return std::optional<StoreOfRow>(std::move(found));
}

}  // namespace

std::string stale_index_warning(std::string_view type_name, std::string_view property,
                                std::uint64_t lag, std::uint64_t auto_refresh_limit) {
  return fmt::format(
      "vector index '{}.{}' is behind its store by {} vectors, over its auto_refresh_limit of {} "
      "\u2014 this query was served by exact scan. Rebuild with build_vector_index() to restore "
      "the index path.",
      type_name, property, lag, auto_refresh_limit);
}

Result<std::optional<ParsedVectorScoreCall>, EngineError> parse_vector_score_call(
    const CypherExecutor& executor, const Expression& score_call, const ResultRow& row) {
  using None = std::optional<ParsedVectorScoreCall>;
  const auto* call = score_call.as<Expression::FunctionCall>();
  // The name, the property and the query vector are required, and up to two more arguments may
  // follow.
  if (call == nullptr || call->name != "vector_score" || call->args.size() < 3 ||
      call->args.size() > 5) {
    return None{};
  }
  const std::span<const Expression> args = call->args;
  // This test comes before any argument is evaluated, so a call without the needed forms yields
  // none rather than an evaluation error.
  if (!literal_call_args_have_forms(args)) return None{};
  const auto* variable = args[0].as<Expression::Variable>();
  if (variable == nullptr) return None{};
  TARNEL_TRY(const Value property, evaluate_expression(executor, args[1], row));
  // A property that is not a string, null included, yields none and not an error. Failures in the
  // query vector or the options below do fail the query.
  if (property.kind() != ValueKind::String) return None{};

  ParsedVectorScoreCall parsed;
  parsed.variable = variable->name;
  parsed.property = property.as_string();
  TARNEL_TRY(parsed.query, eval_query_vector(executor, args[2], row));
  TARNEL_TRY(const VectorScoreOptions options, eval_vector_score_options(executor, args, row));
  parsed.exact = options.exact;
  parsed.metric = options.metric;
  return None(std::move(parsed));
}

std::optional<PopulationMemoKey> store_population_key(const DirGraph& graph,
                                                      const PopulationNodes& nodes,
                                                      const EmbeddingStore& store) {
  // A list that cannot name itself gets no key, and its match is then walked on every query.
  std::optional<PopulationNodes::Identity> identity = nodes.identity();
  if (!identity) return std::nullopt;
  PopulationMemoKey key;
  key.graph_number = graph.graph_number;
  // The generation is part of the key, so an answer remembered under one generation is not found
  // under another.
  key.graph_generation = graph.generation;
  key.index_size = store.slot_nodes.size();
  key.index_storage = store.slot_nodes.data();
  key.population_size = nodes.size();
  key.population_storage = std::move(identity->storage);
  return key;
}

Result<bool, EngineError> population_matches_store(const CypherExecutor& executor,
                                                   const RetrievalSource& population,
                                                   const EmbeddingStore& store) {
  // Comparing lengths first settles most mismatches without a walk or a memo lookup.
  if (population_len(population) != store.slot_nodes.size()) return false;
  const RetrievalSource::Population* nodes = population.as_population();
  // Plain rows never match here, whatever nodes they hold; the index path resolves them through a
  // keyed filter instead.
  if (nodes == nullptr) return false;

  std::optional<PopulationMemoKey> key;
  if (store.population_memo != nullptr) {
    key = store_population_key(executor.graph(), nodes->nodes, store);
    if (key) {
      // A remembered mismatch is returned just like a remembered match, so both spare the walk.
      if (const std::optional<bool> known = store.population_memo->find(*key)) return *known;
    }
  }

  std::uint64_t i = 0;
  bool matches = true;
  for (const std::uint32_t node : nodes->nodes.list()) {
    // Stopping returns an error before anything is remembered, so a partial walk never reaches the
    // memo.
    if (i % kStopCheckStride == 0) {
      if (auto stop = check_deadline_or_cancel(executor, i)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    // Order counts as well as membership: slots for nodes 4, 7, 9 against a population of 4, 9, 7
    // fail at index 1. Only equal order lets callers use a slot as a position.
    if (i >= store.slot_nodes.size() || node != store.slot_nodes[i]) {
      matches = false;
      break;
    }
    ++i;
  }
  // A list that ends early leaves `i` short of the slot count and is no match.
  matches = matches && i == store.slot_nodes.size();
  if (key) {
    // Pinned after the walk: the list's holders outlive this query, so the pins are still live.
    std::optional<PopulationNodes::Identity> identity = nodes->nodes.identity();
    // The identity is asked for again because building the key moved the storage out of the first
    // one. Without one, the answer is still returned but not remembered.
    if (identity)
      store.population_memo->remember(std::move(*key), std::move(identity->pins), matches);
  }
  return matches;
}

// The checks run from cheap to costly: call shape, store, coverage, index state, then dimension
// and metric. Each refusal is a fallback with its own reason, while a failed evaluation, a stop or
// a binding failure ends as an error. Past the metric check, only too few hits can still cause a
// fallback.
RetrievalOutcome execute_vector_retrieval(CypherExecutor& executor, const Expression& score_call,
                                          bool descending, std::uint64_t limit,
                                          const RetrievalSource& source,
                                          std::span<const ReturnItem> items,
                                          std::uint64_t score_item_index) {
  RetrievalDiagnostic diagnostic = retrieval_diag_default("unsupported_shape");
  if (const auto* call = score_call.as<Expression::FunctionCall>();
      call != nullptr && call->args.size() >= 3 && call->args.size() <= 5) {
    // The mode is classified before the call is parsed, so that a fallback for an ascending order
    // or an unparsed call still reports what was requested.
    auto requested = classify_retrieval_call(executor, call->args);
    if (!requested) return error_outcome(std::move(requested).error());
    diagnostic.requested = std::move(*requested);
  }
  if (!descending) return decline(std::move(diagnostic), "unsupported_shape");

  // Row 0 stands for the whole source: the arguments are evaluated against it and its node decides
  // the store.
  auto first_row = retrieval_row_at(source, 0);
  if (!first_row) return error_outcome(std::move(first_row).error());
  const ResultRow& first = first_row->get();
  auto parsed = parse_vector_score_call(executor, score_call, first);
  if (!parsed) return error_outcome(std::move(parsed).error());
  if (!*parsed) return decline(std::move(diagnostic), "row_dependent_selectors");
  const ParsedVectorScoreCall& call = **parsed;
  diagnostic.requested = call.exact ? "exact" : "auto";
  // A call that asks for exact scoring leaves here, before the store is looked up or the index
  // touched.
  if (call.exact) return decline(std::move(diagnostic), "forced_exact");

  auto found = store_of_row(executor, first, call.variable, call.property);
  if (!found) return error_outcome(std::move(found).error());
  if (!*found) return decline(std::move(diagnostic), "unsupported_shape");
  const std::string& type_name = (*found)->type_name;
  const EmbeddingStore& store = *(*found)->store;

  // For a population the filter stays whole, which is right only because the match below proves
  // that slots and positions agree.
  PopulationFilter filter = PopulationFilter::make_whole();
  if (const RetrievalSource::Rows* rows = source.as_rows()) {
    // Rows may cover part of the store in any order, so they need a map from node to row position.
    // Rows that cannot be keyed this way are declined.
    std::optional<PopulationFilter> keyed =
        resolve_vector_keys(executor, call.variable, type_name, store, (*found)->node, rows->rows);
    if (!keyed) return decline(std::move(diagnostic), "row_coverage");
    filter = std::move(*keyed);
  } else {
    auto matches = population_matches_store(executor, source, store);
    if (!matches) return error_outcome(std::move(matches).error());
    if (!*matches) return decline(std::move(diagnostic), "row_coverage");
  }
  // Set once coverage is settled, so every later outcome names the index, whether served or
  // declined.
  diagnostic.index = fmt::format("{}.{}", type_name, call.property);

  // `read` must stay in scope until the search is over, because `index` refers into it.
  const std::optional<HnswRead> read = embedding_store_refresh(store, executor.graph().read_only);
  if (!read) {
    const bool has_index = embedding_store_has_index(store);
    const std::uint64_t lag = embedding_store_lag(store);
    // The warning needs an existing index that lags. A store without an index declines silently
    // with "no_index".
    if (has_index && lag > 0) {
      executor_push_warning(executor, stale_index_warning(type_name, call.property, lag,
                                                          store.auto_refresh_limit.load()));
    }
    return decline(std::move(diagnostic), has_index ? "stale_index" : "no_index");
  }
  const HnswIndex& index = read->index();
  // A wrong query length is only a fallback here; the exact scan turns it into the error the user
  // sees.
  if (call.query.size() != store.dimension)
    return decline(std::move(diagnostic), "unsupported_shape");
  const std::optional<VectorMetric> metric = resolve_metric(call, store);
  if (!metric) return decline(std::move(diagnostic), "unsupported_shape");
  // The index's metric must equal the call's, since neighbours that are nearest under one metric
  // need not score best under another. Poincare is declined whatever metric the index has.
  if (*metric == VectorMetric::Poincare || static_cast<std::uint8_t>(*metric) != index.metric) {
    return decline(std::move(diagnostic), "metric_mismatch");
  }

  const PreparedVectorQuery prepared =
      vector_metric_prepare(static_cast<std::uint8_t>(*metric), call.query);
  const float query_norm = std::sqrt(dot_product_f32(call.query, call.query));
  const bool covers = filter_covers_store(store, filter);

  const std::uint64_t slots = store_slots(store);
  // Asking for four times the limit leaves spare candidates for the filter to drop. A limit of 10
  // over 1000 slots asks for 40, and over 25 slots for 25.
  const std::uint64_t k = std::min(saturating_times_four(limit), slots);
  // The search breadth never falls below k: an ef_search of 64 stays 64 for k = 40 but becomes 400
  // for k = 400.
  const std::uint64_t ef = std::max(index.ef_search, k);
  const HnswVectorView view = embedding_store_view(store, index.metric);
  const std::vector<HnswCandidate> candidates =
      hnsw_search(index, call.query, k, ef, query_norm, view);

  std::vector<VectorHit> hits;
  hits.reserve(candidates.size());
  for (const HnswCandidate& candidate : candidates) {
    const std::uint64_t slot = candidate.slot;
    // A candidate without both a key node and a whole vector is skipped, since the reads of its
    // node and vector below would be out of range.
    if (slot >= slots) continue;
    std::uint64_t position = slot;
    if (!filter.whole) {
      // Candidates whose node is not among the rows are dropped, and the others take their row's
      // position in place of the slot.
      const auto it = filter.keyed.positions.find(store.slot_nodes[slot]);
      if (it == filter.keyed.positions.end()) continue;
      position = it->second;
    }
    // The distance from the search is not used. Scoring goes through the same function as the
    // exact scan, so a slot gets the same kind of score on both paths.
    const float score =
        vector_metric_score(prepared, call.query, slot_vector(store, slot), slot_norm(store, slot));
    hits.push_back(VectorHit{position, static_cast<double>(score)});
  }
  sort_vector_hits(hits);
  // The cut must follow the sort, because candidates arrive in distance order and their recomputed
  // scores and row positions decide who stays.
  if (hits.size() > limit) hits.resize(static_cast<std::size_t>(limit));
  // When the filter leaves out part of the store, a short list may have missed matching rows
  // beyond the candidates. With limit 10 and 40 candidates of which 6 pass, the query falls back;
  // with full coverage the short list is served.
  if (!covers && hits.size() < limit) return decline(std::move(diagnostic), "filtered_underfill");

  auto bound = bind_vector_hits(executor, hits, score_call, source, items, score_item_index);
  if (!bound) return error_outcome(std::move(bound).error());
  diagnostic.served = "hnsw";
  // The diagnostic began with a fallback reason, which has to go once the index has served.
  diagnostic.reason.reset();
  return RetrievalOutcome{RetrievalOutcome::Served{std::move(*bound), std::move(diagnostic)}};
}

// Scores every usable slot and keeps the best `limit`. None comes back for plain rows, for a
// population that differs from the store, or for a score expression that is no function call. No
// index is consulted, so this works for a store that has none.
Result<std::optional<RowSet>, EngineError> vector_exact_top_k(
    CypherExecutor& executor, const ParsedVectorScoreCall& call, const Expression& score_call,
    std::uint64_t limit, const RetrievalSource& source, std::span<const ReturnItem> items,
    std::uint64_t score_item_index) {
  using None = std::optional<RowSet>;
  if (source.as_rows() != nullptr) return None{};
  TARNEL_TRY(const RetrievalRow first_row, retrieval_row_at(source, 0));
  const ResultRow& first = first_row.get();
  TARNEL_TRY(const std::optional<StoreOfRow> found,
             store_of_row(executor, first, call.variable, call.property));
  // Reaching this point without a store breaks what the scan expects of its caller, so it is an
  // internal error and not a none result.
  if (!found) {
    return std::unexpected(EngineError::internal(
        "the exact vector scan's first row has no node with that embedding store",
        "vector_exact_top_k"));
  }
  const EmbeddingStore& store = *found->store;
  TARNEL_TRY(const bool matches, population_matches_store(executor, source, store));
  // The scan reads slots, not nodes, so without this match a slot number could point at the wrong
  // row.
  if (!matches) return None{};
  const auto* function = score_call.as<Expression::FunctionCall>();
  if (function == nullptr) return None{};

  // The prepared query is shared through the run's cache, keyed by type name and literal forms.
  TARNEL_TRY(const std::shared_ptr<const VectorScoreCall> prepared,
             vector_score_call_for(executor, function->args, first, found->type_name));
  const VectorScoreCall& query = *prepared;
  if (query.query.size() != store.dimension) {
    return std::unexpected(EngineError::execution(
        fmt::format("vector_score(): query vector dimension {} does not match embedding "
                    "dimension {}",
                    query.query.size(), store.dimension)));
  }

  TopKSelector<std::uint64_t> selector({SortKeyFlags{false, false}}, limit);
  const std::uint64_t slots = store_slots(store);
  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    if (slot % kStopCheckStride == 0) {
      if (auto stop = check_deadline_or_cancel(executor, slot)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    const float score = vector_metric_score(query.prepared, query.query, slot_vector(store, slot),
                                            slot_norm(store, slot));
    const Value key = Value::float64(static_cast<double>(score));
    // The slot is also the payload, and it comes back below as the hit's position.
    top_k_heap_push(selector, std::span<const Value>(&key, 1), slot, slot);
  }
  std::vector<RetrievalHit> hits;
  for (KeyedRow<std::uint64_t>& kept : sort_keyed_rows(std::move(selector))) {
    hits.push_back(RetrievalHit{kept.payload, std::move(kept.keys.front())});
  }
  TARNEL_TRY(RowSet rows,
             bind_retrieval_hits(executor, hits, score_call, source, items, score_item_index));

  RetrievalDiagnostic diagnostic;
  // The reason separates a scan the call asked for from one run for lack of an index; only the
  // second names the index.
  if (call.exact) {
    diagnostic = retrieval_diag_default("forced_exact");
    diagnostic.requested = "exact";
  } else {
    diagnostic = retrieval_diag_default("no_index");
    diagnostic.index = fmt::format("{}.{}", found->type_name, call.property);
  }
  // Recorded only after binding has succeeded, so a failed scan leaves no diagnostic. The index
  // path hands its diagnostic back in the outcome instead.
  executor_record_diagnostic(executor, std::move(diagnostic));
  return None(std::move(rows));
}

}  // namespace tarnel::engine::cypher
