// A WHERE-shaped condition, a property comparison AND an IN over 1,000 literals, evaluated over
// 1,000,000 rows, the IN list as the planner pre-builds it (a hashed membership set).

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/values/membership_set.h"

namespace tarnel::engine::cypher {
namespace where_condition_bench {
namespace {

// Measures evaluate_predicate alone: the condition and a small set of rows are built up front, and
// the timed loop evaluates one against the other in rotation. Each row binds x to a map value, so
// the property reads need nothing from the empty graph.
constexpr std::int64_t kRows = 1'000'000;

void BM_WhereConditionOverRows(benchmark::State& state) {
  const DirGraph graph(GraphBackend::memory(MemoryGraph{}), "", 0);
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  std::vector<Value> codes;
  for (std::int64_t c = 0; c < 1000; ++c) codes.push_back(Value::int64(c * 7));
  // x.age > 30 AND x.code IN [0, 7, ..., 6993]
  const Predicate condition = Predicate::And{
      box(Predicate(Predicate::Comparison{Expression::PropertyAccess{"x", "age"},
                                          ComparisonOp::GreaterThan,
                                          Expression::Literal{Value::int64(30)}})),
      box(Predicate(Predicate::InLiteralSet{Expression::PropertyAccess{"x", "code"},
                                            membership_set_build(std::move(codes))}))};
  // The size must stay 1,024 because the loop picks rows with r & 1023; a million evaluations go
  // round them 976 times and then read the first 576.
  std::vector<ResultRow> rows(1024);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    // Row 35 has age 35 and code 175 = 25 * 7, so it passes; row 7 has a matching code, 35, but
    // fails on age; row 31 passes on age, but its code 155 is no multiple of 7.
    bindings_insert_value(rows[i].projected, "x",
                          Value::map(prop_map_from_pairs(
                              {{"age", Value::int64(n % 60)}, {"code", Value::int64(n * 5)}})));
  }
  for (auto _ : state) {
    std::int64_t passed = 0;
    for (std::int64_t r = 0; r < kRows; ++r) {
      const auto answer = evaluate_predicate(executor, condition, rows[r & 1023]);
      // An error or an answer other than True, such as null, counts as not passed.
      passed += (answer && *answer == TriBool::True) ? 1 : 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WhereConditionOverRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace where_condition_bench
}  // namespace tarnel::engine::cypher
