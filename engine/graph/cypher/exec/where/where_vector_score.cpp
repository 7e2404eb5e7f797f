/*
 * Recognises a vector_score threshold at the left end of an AND chain and tests rows by scoring a
 * node's stored embedding against the constant query. Recognition parses and prepares the query
 * once, which leaves the lookups and the scoring to each row. A call that cannot be parsed counts
 * as no fast path rather than as an error, so the condition stays with the evaluator. The
 * single-row and batch forms share the same scoring and threshold code and therefore agree on each
 * row.
 */
#include "engine/graph/cypher/exec/where/where_vector_score.h"

#include <fmt/format.h>

#include <cmath>
#include <span>
#include <utility>

#include "engine/base/stack_growth.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/vector_score.h"
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/indexes/embedding_vectors.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// Integer literals count, so a threshold written as 1 works like 1.0.
std::optional<double> numeric_literal(const Expression& e) {
  const auto* literal = e.as<Expression::Literal>();
  if (literal == nullptr) return std::nullopt;
  if (literal->value.kind() == ValueKind::Int64) {
    return static_cast<double>(literal->value.as_int64());
  }
  if (literal->value.kind() == ValueKind::Float64) return literal->value.as_float64();
  return std::nullopt;
}

// Accepts a constant vector as a list expression, as a folded list value or as text, and narrows
// its list numbers to float. A single item that is not a number refuses the whole query. An empty
// list is accepted here and meets the dimension check when a row is scored.
std::optional<std::vector<float>> literal_query(const Expression& e) {
  if (const auto* list = e.as<Expression::ListLiteral>()) {
    std::vector<float> query;
    query.reserve(list->items.size());
    for (const Expression& item : list->items) {
      const std::optional<double> x = numeric_literal(item);
      if (!x) return std::nullopt;
      query.push_back(static_cast<float>(*x));
    }
    return query;
  }
  const auto* literal = e.as<Expression::Literal>();
  if (literal == nullptr) return std::nullopt;
  // Folding turns a list literal of numbers into one list value.
  if (literal->value.kind() == ValueKind::List) {
    std::vector<float> query;
    query.reserve(literal->value.as_list().size());
    for (const Value& item : literal->value.as_list()) {
      if (item.kind() == ValueKind::Int64) {
        query.push_back(static_cast<float>(item.as_int64()));
      } else if (item.kind() == ValueKind::Float64) {
        query.push_back(static_cast<float>(item.as_float64()));
      } else {
        return std::nullopt;
      }
    }
    return query;
  }
  if (literal->value.kind() != ValueKind::String) return std::nullopt;
  auto parsed = parse_query_vector_text(literal->value.as_string());
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The call's parts when it has the recognised shape.
std::optional<VectorScoreFastPath> call_shape(const Expression& e) {
  const auto* call = e.as<Expression::FunctionCall>();
  // Three arguments are required and up to two optional ones may follow.
  if (call == nullptr || call->name != "vector_score" || call->args.size() < 3 ||
      call->args.size() > 5) {
    return std::nullopt;
  }
  const auto* variable = call->args[0].as<Expression::Variable>();
  const auto* store = call->args[1].as<Expression::Literal>();
  if (variable == nullptr || store == nullptr || store->value.kind() != ValueKind::String) {
    return std::nullopt;
  }
  std::optional<std::vector<float>> query = literal_query(call->args[2]);
  if (!query) return std::nullopt;
  std::vector<Value> extras;
  for (std::size_t i = 3; i < call->args.size(); ++i) {
    const std::optional<LiteralValue> form = literal_to_value(call->args[i]);
    std::optional<Value> extra = form ? literal_form_value(*form) : std::nullopt;
    // The options are parsed once for all rows, so an extra argument that has no constant value
    // refuses the shape.
    if (!extra) return std::nullopt;
    extras.push_back(std::move(*extra));
  }
  const auto options = parse_vector_score_options(extras);
  if (!options) return std::nullopt;
  VectorScoreFastPath path;
  path.variable = variable->name;
  path.store_name = std::string(store->value.as_string());
  if (options->metric) path.named_metric = static_cast<std::uint8_t>(*options->metric);
  // Without a named metric, cosine is a provisional choice that row_score replaces when a store
  // says otherwise. The preparation must come before the next line, which moves the query away.
  path.prepared = vector_metric_prepare(path.named_metric.value_or(kMetricCosine), *query);
  path.query = std::move(*query);
  return path;
}

std::optional<VectorScoreFastPath> comparison_shape(const Predicate::Comparison& c) {
  const bool less = c.op == ComparisonOp::LessThan || c.op == ComparisonOp::LessThanEq;
  const bool more = c.op == ComparisonOp::GreaterThan || c.op == ComparisonOp::GreaterThanEq;
  if (!less && !more) return std::nullopt;
  const bool inclusive = c.op == ComparisonOp::LessThanEq || c.op == ComparisonOp::GreaterThanEq;
  if (const std::optional<double> threshold = numeric_literal(c.right)) {
    if (auto path = call_shape(c.left)) {
      path->threshold = *threshold;
      path->greater = more;
      path->inclusive = inclusive;
      return path;
    }
  }
  if (const std::optional<double> threshold = numeric_literal(c.left)) {
    if (auto path = call_shape(c.right)) {
      path->threshold = *threshold;
      // With the literal on the left the direction flips: `0.8 < vector_score(...)` asks for
      // scores above 0.8, so `greater` is taken from `less`.
      path->greater = less;
      path->inclusive = inclusive;
      return path;
    }
  }
  return std::nullopt;
}

bool passes(const VectorScoreFastPath& path, double score) {
  // A score that is not a number drops the row in both directions, whatever the threshold.
  if (std::isnan(score)) return false;
  if (path.greater) return path.inclusive ? score >= path.threshold : score > path.threshold;
  return path.inclusive ? score <= path.threshold : score < path.threshold;
}

// The row's score; none drops the row.
Result<std::optional<double>, EngineError> row_score(const DirGraph& graph,
                                                     const VectorScoreFastPath& path,
                                                     const ResultRow& row) {
  const std::uint32_t* node = row.node_binding(path.variable);
  // Having no node, type, store or vector gives no score and drops the row quietly, whereas a
  // dimension mismatch or an unknown metric further down is an error that ends the whole pass.
  if (node == nullptr || !storage_resolve_node(graph.backend, *node)) return std::nullopt;
  const std::optional<InternedKey> type = backend_node_type(graph.backend, *node);
  if (!type) return std::nullopt;
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(*type));
  // Looked up for each row, because rows may bind nodes of different types, and the store found
  // decides both the dimension and the default metric.
  const EmbeddingStore* store = graph_find_embedding_store(graph, type_name, path.store_name);
  if (store == nullptr) return std::nullopt;
  const std::optional<EmbeddingVector> vector = embedding_vector_of_node(*store, *node);
  if (!vector) return std::nullopt;
  // Checked here because the stored size is known only once a vector is found: a query of 3
  // numbers against a vector of 4 fails at the first such row, and a batch with no such vector
  // raises no error.
  if (path.query.size() != vector->values.size()) {
    return std::unexpected(EngineError::execution(
        fmt::format("vector_score(): query vector dimension {} does not match embedding "
                    "dimension {}",
                    path.query.size(), vector->values.size())));
  }
  // A copy for this row, since the path is shared by all rows and must keep its own preparation
  // for the next one.
  PreparedVectorQuery prepared = path.prepared;
  if (!path.named_metric) {
    const std::string_view stored = embedding_store_metric_name(*store);
    const std::uint8_t metric = vector_metric_from_name(stored);
    if (metric == kMetricUnknown) {
      return std::unexpected(EngineError::execution(
          fmt::format("vector_score(): unknown stored metric '{}'", stored)));
    }
    // The path is already prepared for cosine when no metric was named, so only another stored
    // metric needs new preparation, and then for each row.
    if (metric != kMetricCosine) prepared = vector_metric_prepare(metric, path.query);
  }
  return static_cast<double>(
      vector_metric_score(prepared, path.query, vector->values, vector->norm));
}

}  // namespace

static std::optional<VectorScoreFastPath> recognise_vector_score_fast_path_here(
    const Predicate& condition) {
  if (const auto* c = condition.as<Predicate::Comparison>()) return comparison_shape(*c);
  // Follows only the left operand of each AND, unlike the spatial search, so the threshold must be
  // the leftmost term: `a.x > 1 AND vector_score(...) > 0.8` is not recognised.
  const auto* a = condition.as<Predicate::And>();
  if (a == nullptr) return std::nullopt;
  std::optional<VectorScoreFastPath> path = recognise_vector_score_fast_path(*a->left);
  if (!path) return std::nullopt;
  // Keeps the written order of the remaining terms: in `(S AND a) AND b`, with S the threshold,
  // the inner level leaves `a` and this one makes it `a AND b`.
  if (path->residual) {
    path->residual = Predicate(Predicate::And{std::move(*path->residual), *a->right});
  } else {
    path->residual = *a->right;
  }
  return path;
}

std::optional<VectorScoreFastPath> recognise_vector_score_fast_path(const Predicate& condition) {
  // The recursion comes back through this wrapper, so each AND level passes the stack check and a
  // long chain does not exhaust the stack.
  return maybe_grow([&] { return recognise_vector_score_fast_path_here(condition); });
}

Result<bool, EngineError> vector_score_fast_path_keeps(const CypherExecutor& executor,
                                                       const VectorScoreFastPath& path,
                                                       const ResultRow& row) {
  TARNEL_TRY(const std::optional<double> score, row_score(executor.graph(), path, row));
  // The test for a score comes first, because dereferencing an empty one is undefined.
  return score.has_value() && passes(path, *score);
}

Status<EngineError> apply_vector_score_fast_path(const CypherExecutor& executor,
                                                 const VectorScoreFastPath& path,
                                                 std::vector<ResultRow>& rows) {
  const DirGraph& graph = executor.graph();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto score = row_score(graph, path, rows[i]);
    if (!score) {
      // Cuts the vector to the rows kept so far, so that no moved-from row stays behind; the rows
      // not yet tested go with it.
      rows.resize(kept);
      return std::unexpected(std::move(score).error());
    }
    // The result is known to hold a value here; the inner optional is empty for a row without a
    // score.
    if (!*score || !passes(path, **score)) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return {};
}

}  // namespace tarnel::engine::cypher
