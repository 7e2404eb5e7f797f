// The BM25 text index over 200,000 documents of 5 to 60 words drawn from a skewed vocabulary of
// 20,000 words: a full rebuild from the graph, a refresh of 1,000 changed documents (the batch
// strategy), and the best ten for a query through the postings against an exact scan of every
// document.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/text_index_refresh.h"
#include "engine/graph/indexes/bm25.h"

namespace tarnel::engine {
namespace bm25_bench {
namespace {

// Builds one corpus on first use and shares it among the benchmarks, outside their timed loops.
// Rebuild and refresh make the same text_index_build_batch call and differ in the pending state
// set beforehand: a watermark of 0, or a set of changed slots with its count. The two query
// benchmarks hold the index's shared lock while they score. The texts never change after
// construction, so repeated builds index the same content.
constexpr std::uint32_t kDocuments = 200'000;
constexpr std::uint64_t kVocabulary = 20'000;

std::string random_text(bench::Random& rng) {
  std::string text;
  // below(56) yields 0 to 55, hence 5 to 60 words.
  const std::uint64_t words = 5 + rng.below(56);
  for (std::uint64_t i = 0; i < words; ++i) {
    // Squaring a uniform draw favours the low word numbers, as natural text favours its words.
    const double u = static_cast<double>(rng.next() >> 11) * 0x1.0p-53;
    // u = 0.5 gives w5000, so half of the draws fall in the first quarter of the vocabulary. Every
    // seventh word, the first included, gets an extra "The " before it: nine in a 60-word text.
    text += fmt::format("{}w{} ", i % 7 == 0 ? "The " : "",
                        static_cast<std::uint64_t>(u * u * kVocabulary));
  }
  return text;
}

NodeRecord document(std::string text) {
  NodeRecord r;
  r.node_type = InternedKey::of("Doc");
  OwnProperties own;
  own.emplace(InternedKey::of("body"), Value::string(text));
  r.set_own_properties(std::move(own));
  return r;
}

struct Corpus {
  DirGraph graph = new_graph();
  std::shared_ptr<TextIndex> index = std::make_shared<TextIndex>();

  // The nodes, the live list of type Doc and the property name must be in place before the build,
  // which works from them; a count other than kDocuments aborts the run.
  Corpus() {
    bench::Random rng{9};
    StableGraph slots;
    std::vector<std::uint32_t> docs;
    for (std::uint32_t i = 0; i < kDocuments; ++i)
      docs.push_back(slots.add_node(document(random_text(rng))));
    graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
    graph.type_index.live["Doc"] = {std::make_shared<const std::vector<std::uint32_t>>(docs)};
    index->property = "body";
    if (text_index_build_batch(*index, graph, "Doc", false) != kDocuments) std::abort();
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_Bm25FullRebuild200k(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    // The constructor has already indexed everything, so the watermark goes back to 0 to make the
    // build start over.
    c.index->pending->watermark.store(0);
    benchmark::DoNotOptimize(text_index_build_batch(*c.index, c.graph, "Doc", false));
  }
  state.counters["documents"] = static_cast<double>(c.index->core.forward.size());
}
BENCHMARK(BM_Bm25FullRebuild200k)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Bm25Batch1000(benchmark::State& state) {
  Corpus& c = corpus();
  std::uint32_t start = 0;
  for (auto _ : state) {
    {
      const std::lock_guard lock(c.index->pending->mutex);
      // A stride of 97 gives 1,000 distinct slots, the highest being 96 + 999 * 97 = 96,999, which
      // stays below kDocuments.
      for (std::uint32_t i = 0; i < 1000; ++i) c.index->pending->slots.insert(start + i * 97);
      c.index->pending->count.store(1000);
    }
    benchmark::DoNotOptimize(text_index_build_batch(*c.index, c.graph, "Doc", false));
    // Shifts the offset so that no slot repeats until 97 iterations have passed.
    start = (start + 1) % 97;
  }
}
BENCHMARK(BM_Bm25Batch1000)->Unit(benchmark::kMillisecond);

// Rare words hold a few dozen documents each; common ones (and "the", in nearly every document)
// make most of the corpus a candidate.
const char* const kRareQueries[] = {"w5000 w7000", "w12000", "w9000 w15000 w19000"};
const char* const kCommonQueries[] = {"w1 w20", "w300 w7 the", "w12 w13 w14 w15"};

std::span<const char* const> queries_of(const benchmark::State& state) {
  if (state.range(0) == 0) return kRareQueries;
  return kCommonQueries;
}

void BM_Bm25Top10Postings(benchmark::State& state) {
  Corpus& c = corpus();
  const std::shared_lock lock(c.index->lock);
  const auto queries = queries_of(state);
  std::size_t q = 0;
  std::uint64_t candidates = 0;
  for (auto _ : state) {
    const auto terms = text_query_terms(c.index->core, queries[q]);
    // Adds up posting list lengths, so a document holding two of the terms counts twice.
    for (const TextQueryTerm& t : terms) candidates += c.index->core.postings[t.term].size();
    benchmark::DoNotOptimize(bm25_score_postings(c.index->core, terms, 10));
    q = (q + 1) % queries.size();
  }
  state.counters["postings_per_query"] =
      static_cast<double>(candidates) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Bm25Top10Postings)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Bm25Top10ExactScan(benchmark::State& state) {
  Corpus& c = corpus();
  const std::shared_lock lock(c.index->lock);
  const auto queries = queries_of(state);
  std::size_t q = 0;
  std::vector<TextHit> all(kDocuments);
  for (auto _ : state) {
    const auto terms = text_query_terms(c.index->core, queries[q]);
    for (std::uint32_t s = 0; s < kDocuments; ++s) {
      // Every entry is rewritten, so the order the previous sort left in the buffer does not
      // matter. Slots run from 0 to kDocuments - 1 because the corpus only ever adds nodes.
      all[s] = {bm25_score_document(c.index->core, s, terms), s};
    }
    // Orders just the first ten; equal scores go to the lower slot, which keeps the result
    // deterministic.
    std::partial_sort(all.begin(), all.begin() + 10, all.end(), [](const auto& a, const auto& b) {
      return a.score != b.score ? a.score > b.score : a.slot < b.slot;
    });
    benchmark::DoNotOptimize(all.front());
    q = (q + 1) % queries.size();
  }
}
BENCHMARK(BM_Bm25Top10ExactScan)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm25_bench
}  // namespace tarnel::engine
