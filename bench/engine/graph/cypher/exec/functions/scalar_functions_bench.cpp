// Scalar functions through the dispatcher: text_edit_distance and text_normalize over 100,000
// texts (short names and sentences, some with accented letters and punctuation), and the largest
// range() a query may build, range(0, 8388607).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/function_dispatch.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace scalar_functions_bench {
namespace {

// Times single scalar function calls made straight through call_scalar_function, with no query
// text parsed. Two benchmarks evaluate one prebuilt call expression against generated rows whose
// variable t holds the text; the third builds one large list from literal bounds. Expressions and
// rows are made before the timed loop. The text benchmarks keep one executor for the whole run,
// while the range benchmark makes a new one in each iteration.
constexpr std::size_t kTexts = 100'000;

std::vector<ResultRow> text_rows() {
  static const char* const kWords[] = {"Graph",  "node,", "Édith", "relationship", "  über",
                                       "query!", "Zoë",   "edge",  "PATH",         "ünïcode"};
  std::vector<ResultRow> rows(kTexts);
  // The fixed seed gives the same texts on each run, so timings stay comparable.
  std::uint64_t state = 42;
  for (ResultRow& row : rows) {
    std::string text;
    // Gives 2 to 6 words; the first row has 2 + 42 % 5 = 4. Later rows depend on the state left by
    // the row before.
    const std::size_t words = 2 + state % 5;
    for (std::size_t w = 0; w < words; ++w) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Takes the high bits because the low bits of a power-of-two congruential generator repeat
      // quickly. The 10 must match the length of kWords.
      text += kWords[(state >> 33) % 10];
      text += ' ';
    }
    bindings_insert_value(row.projected, "t", Value::string(text));
  }
  return rows;
}

Expression call(std::string name, std::vector<Expression> args) {
  return Expression(Expression::FunctionCall{std::move(name), std::move(args), false});
}

Expression variable(std::string name) { return Expression(Expression::Variable{std::move(name)}); }

Expression literal(Value v) { return Expression(Expression::Literal{std::move(v)}); }

struct Harness {
  DirGraph graph{GraphBackend::memory(MemoryGraph{}), "", 0};
  QueryParams params;
  // Members are initialised in declaration order, so graph and params must stay above the executor
  // built from them.
  std::unique_ptr<CypherExecutor> executor = new_cypher_executor(graph, params, Deadline::none());
};

void run_over_texts(benchmark::State& state, const Expression::FunctionCall& f) {
  Harness h;
  const std::vector<ResultRow> rows = text_rows();
  for (auto _ : state) {
    for (const ResultRow& row : rows) {
      auto v = call_scalar_function(*h.executor, f.name, f.args, row);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

void BM_TextEditDistance(benchmark::State& state) {
  const Expression e = call("text_edit_distance",
                            {variable("t"), literal(Value::string("graph relationship query"))});
  run_over_texts(state, *e.as<Expression::FunctionCall>());
}
BENCHMARK(BM_TextEditDistance)->Unit(benchmark::kMillisecond);

void BM_TextNormalize(benchmark::State& state) {
  const Expression e = call("text_normalize", {variable("t")});
  run_over_texts(state, *e.as<Expression::FunctionCall>());
}
BENCHMARK(BM_TextNormalize)->Unit(benchmark::kMillisecond);

void BM_LargestRange(benchmark::State& state) {
  const Expression e = call("range", {literal(Value::int64(0)), literal(Value::int64(8388607))});
  const auto& f = *e.as<Expression::FunctionCall>();
  // An empty row is enough, since both arguments are literals.
  const ResultRow row;
  for (auto _ : state) {
    Harness h;  // a fresh budget each run: range() charges the query's collection items
    auto v = call_scalar_function(*h.executor, f.name, f.args, row);
    benchmark::DoNotOptimize(v);
  }
  // Both bounds are included, so 0 to 8388607 makes 8388608 items.
  state.SetItemsProcessed(state.iterations() * 8388608);
}
BENCHMARK(BM_LargestRange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scalar_functions_bench
}  // namespace tarnel::engine::cypher
