/*
 * Turns the trailing arguments of a vector_score() call into options and names the retrieval mode
 * they ask for. Classification first looks for an argument that depends on the row, which settles
 * the mode with nothing evaluated; otherwise it evaluates the arguments and hands the values to
 * the option parser. The parser reports its errors as plain text, which classification wraps as
 * execution errors.
 */
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kShapeText[] =
    "vector_score(): expected (node, property, query [, metric] [, options])";

Result<VectorMetric, std::string> metric_named(std::string_view name) {
  if (name == "cosine") return VectorMetric::Cosine;
  if (name == "dot_product") return VectorMetric::DotProduct;
  if (name == "euclidean") return VectorMetric::Euclidean;
  if (name == "poincare") return VectorMetric::Poincare;
  return std::unexpected(fmt::format(
      "vector_score(): unknown metric '{}'. Use 'cosine', 'dot_product', 'euclidean', or "
      "'poincare'.",
      name));
}

Result<bool, std::string> exact_of(const Value& options) {
  if (options.kind() != ValueKind::Map) {
    return std::unexpected(std::string(
        "vector_score(): options must be a map containing an optional boolean 'exact'"));
  }
  // An empty map is accepted and leaves this false.
  bool exact = false;
  for (const PropEntry& entry : options.as_map().entries()) {
    if (entry.name != "exact") {
      return std::unexpected(
          fmt::format("vector_score(): unknown options key '{}'; use 'exact'", entry.name));
    }
    if (entry.value.kind() != ValueKind::Boolean) {
      return std::unexpected(std::string("vector_score(): options 'exact' must be a boolean"));
    }
    exact = entry.value.as_boolean();
  }
  return exact;
}

// Whether an option argument depends on the row; map literals entry by entry.
bool depends_on_row(const Expression& e) {
  // A map is judged by its values, however deeply nested: {exact: n.flag} depends on the row,
  // {exact: true} does not.
  if (const auto* map = e.as<Expression::MapLiteral>()) {
    for (const auto& [key, value] : map->entries) {
      if (depends_on_row(value)) return true;
    }
    return false;
  }
  return !expr_is_constant(e);
}

}  // namespace

RetrievalDiagnostic retrieval_diag_with_reason(RetrievalDiagnostic record, std::string reason) {
  record.reason = std::move(reason);
  return record;
}

Result<VectorScoreOptions, std::string> parse_vector_score_options(std::span<const Value> values) {
  VectorScoreOptions options;
  if (values.empty()) return options;
  // The values start at the call's fourth argument, so a call of six arguments brings three values
  // and is refused.
  if (values.size() > 2) return std::unexpected(std::string(kShapeText));
  if (values.size() == 2) {
    if (values[0].kind() != ValueKind::String) return std::unexpected(std::string(kShapeText));
    // The metric is read before the map, so a call wrong in both reports the metric.
    TARNEL_TRY(options.metric, metric_named(values[0].as_string()));
    TARNEL_TRY(options.exact, exact_of(values[1]));
    return options;
  }
  const Value& only = values[0];
  if (only.kind() == ValueKind::String) {
    TARNEL_TRY(options.metric, metric_named(only.as_string()));
  } else if (only.kind() == ValueKind::Map) {
    TARNEL_TRY(options.exact, exact_of(only));
  } else {
    // A single value that is neither text nor map names cosine explicitly instead of leaving the
    // metric empty.
    options.metric = VectorMetric::Cosine;
  }
  return options;
}

Result<std::string, EngineError> classify_retrieval_call(const CypherExecutor& executor,
                                                         std::span<const Expression> arguments) {
  // Returning here also keeps `subspan(3)` below within the arguments.
  if (arguments.size() <= 3) return std::string("auto");
  const auto options = arguments.subspan(3);
  for (const Expression& argument : options) {
    if (depends_on_row(argument)) return std::string("per_row");
  }
  // Row-dependent arguments have already returned, so the remaining ones can be evaluated against
  // a row with no bindings.
  static const ResultRow kEmptyRow;
  std::vector<Value> values;
  values.reserve(options.size());
  for (const Expression& argument : options) {
    TARNEL_TRY(Value value, evaluate_expression(executor, argument, kEmptyRow));
    values.push_back(std::move(value));
  }
  auto parsed = parse_vector_score_options(values);
  if (!parsed) return std::unexpected(EngineError::execution(std::move(parsed).error()));
  // A metric alone leaves `exact` false, so a call that only adds 'cosine' is still "auto".
  return std::string(parsed->exact ? "exact" : "auto");
}

}  // namespace tarnel::engine::cypher
