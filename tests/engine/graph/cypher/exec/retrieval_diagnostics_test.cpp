/*
 * Checks how the trailing arguments of vector_score are read and how the resulting mode and
 * diagnostics are written. options_text feeds ready values to the parser, while classified starts
 * from call text and lets the classifier decide what can be settled before any row is seen. Both
 * fold success and failure into one string, so a table can hold either outcome.
 */
#include "engine/graph/cypher/exec/retrieval_diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace retrieval_diagnostics_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::TestExecutor;

Value map_of(std::vector<PropEntry> entries) {
  return Value::map(prop_map_from_pairs(std::move(entries)));
}

std::string options_text(const std::vector<Value>& values) {
  auto parsed = parse_vector_score_options(values);
  if (!parsed) return "error: " + parsed.error();
  // An omitted metric prints as "none" and stays distinct from the number 0, which a null or
  // another non-string value yields.
  std::string metric = parsed->metric ? std::to_string(static_cast<int>(*parsed->metric)) : "none";
  return std::string(parsed->exact ? "exact" : "auto") + " " + metric;
}

TEST(VectorScoreOptions, ParsesMetricAndOptions) {
  const Value yes = Value::boolean(true);
  struct Case {
    const char* name;
    std::vector<Value> values;
    const char* expected;
  };
  // A lone map is taken as options and another lone value as a metric. With two values the first
  // must be a string and the second a map. Metric names are case-sensitive, so 'Cosine' is
  // rejected.
  const Case cases[] = {
      {"none", {}, "auto none"},
      {"metric", {Value::string("euclidean")}, "auto 2"},
      {"options", {map_of({{"exact", yes}})}, "exact none"},
      {"empty options", {map_of({})}, "auto none"},
      {"other kind", {Value::int64(3)}, "auto 0"},
      {"null", {Value::null()}, "auto 0"},
      {"metric then options", {Value::string("poincare"), map_of({{"exact", yes}})}, "exact 3"},
      {"dot product", {Value::string("dot_product")}, "auto 1"},
      {"first not a string",
       {Value::int64(1), map_of({})},
       "error: vector_score(): expected (node, property, query [, metric] [, options])"},
      {"three values",
       {Value::string("cosine"), map_of({}), map_of({})},
       "error: vector_score(): expected (node, property, query [, metric] [, options])"},
      {"unknown metric",
       {Value::string("Cosine")},
       "error: vector_score(): unknown metric 'Cosine'. Use 'cosine', 'dot_product', "
       "'euclidean', or 'poincare'."},
      {"options not a map",
       {Value::string("cosine"), Value::int64(1)},
       "error: vector_score(): options must be a map containing an optional boolean 'exact'"},
      {"unknown key",
       {map_of({{"fast", yes}})},
       "error: vector_score(): unknown options key 'fast'; use 'exact'"},
      {"exact not boolean",
       {map_of({{"exact", Value::string("yes")}})},
       "error: vector_score(): options 'exact' must be a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(options_text(c.values), c.expected);
  }
}

std::string classified(const std::string& call) {
  TestExecutor executor;
  const Expression e = parse_expression(call);
  const auto* f = e.as<Expression::FunctionCall>();
  // EXPECT lets the function go on, and ASSERT cannot be used where a value is returned, so the
  // null case is left by hand below.
  EXPECT_NE(f, nullptr) << call;
  if (f == nullptr) return "";
  auto mode = classify_retrieval_call(*executor, f->args);
  return mode ? *mode : "error: " + error_text(mode.error());
}

TEST(ClassifyRetrievalCall, NamesTheRequestedMode) {
  struct Case {
    const char* call;
    const char* expected;
  };
  // Arguments that read a property of n have no value before a row is bound, hence "per_row".
  // Constant ones are evaluated and validated here, so {exact: 1} fails during classification.
  const Case cases[] = {
      {"vector_score(n, 'emb', [1.0])", "auto"},
      {"vector_score(n, 'emb', [1.0], 'cosine', {exact: true})", "exact"},
      {"vector_score(n, 'emb', [1.0], {exact: false})", "auto"},
      {"vector_score(n, 'emb', [1.0], n.metric)", "per_row"},
      {"vector_score(n, 'emb', [1.0], {exact: n.flag})", "per_row"},
      {"vector_score(n, 'emb', [1.0], 'cosine', {exact: 1})",
       "error: vector_score(): options 'exact' must be a boolean"},
      {"vector_score(n, 'emb', [1.0], {fast: true})",
       "error: vector_score(): unknown options key 'fast'; use 'exact'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(classified(c.call), c.expected);
  }
}

TEST(RetrievalDiagnostic, DefaultsAndReasons) {
  const RetrievalDiagnostic record = retrieval_diag_default("no_index");
  // The default record describes a fallback: auto requested, exact served, with the given reason
  // and no index. Replacing the reason is checked on the returned record.
  EXPECT_EQ(record, (RetrievalDiagnostic{"auto", "exact", "no_index", std::nullopt}));
  EXPECT_EQ(retrieval_diag_with_reason(record, "stale_index").reason, "stale_index");
}

}  // namespace
}  // namespace retrieval_diagnostics_tests
}  // namespace tarnel::engine::cypher
