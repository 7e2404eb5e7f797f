// BM25 top-k over 100,000 documents through the read entry: RETURN ..., text_bm25(...) AS s
// ORDER BY s DESC LIMIT 10 served from the postings of the query's terms (text retrieval) against
// the same query with the fuse_text_bm25_order_limit pass disabled, which scores every row and
// keeps the best ten.
//
// Every document holds "common" and one of a hundred words "w0" to "w99"; "rare" is in every
// thousandth document, with a frequency of 1 to 3. The queries read a rare term (100 postings), a
// word (1,000 postings) and the common term (every document).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/engine/graph/cypher/exec/retrieval/retrieval_graphs.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"

namespace tarnel::engine::cypher {
namespace text_retrieval_bench {
namespace {

constexpr std::uint32_t kDocuments = 100'000;

const DirGraph* graph() {
  static const std::shared_ptr<DirGraph> g = bench::text_corpus_graph(kDocuments);
  return g.get();
}

void run_top_k(benchmark::State& state, const char* terms, bool ordinary) {
  const DirGraph* g = graph();
  if (g == nullptr) {
    state.SkipWithError("fixture graph did not open");
    return;
  }
  static const NameSet disabled = {"fuse_text_bm25_order_limit"};
  ExecuteOptions options;
  if (ordinary) options.disabled_passes = &disabled;
  const std::string query = fmt::format(
      "MATCH (n:Doc) RETURN n.title, text_bm25(n, 'body', '{}') AS s ORDER BY s DESC LIMIT 10",
      terms);
  for (auto _ : state) {
    auto result = execute_read(*g, query, options);
    if (!result || result->rows.size() != 10) {
      state.SkipWithError("top-k query failed");
      return;
    }
    benchmark::DoNotOptimize(result->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_TextTopKRareTerm(benchmark::State& state) { run_top_k(state, "rare", state.range(0) != 0); }
BENCHMARK(BM_TextTopKRareTerm)
    ->ArgName("ordinary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TextTopKWord(benchmark::State& state) { run_top_k(state, "w7", state.range(0) != 0); }
BENCHMARK(BM_TextTopKWord)
    ->ArgName("ordinary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TextTopKCommonTerm(benchmark::State& state) {
  run_top_k(state, "common rare", state.range(0) != 0);
}
BENCHMARK(BM_TextTopKCommonTerm)
    ->ArgName("ordinary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace text_retrieval_bench
}  // namespace tarnel::engine::cypher
