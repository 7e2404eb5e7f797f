// The HNSW index over 100,000 random vectors of dimension 64 (M 8, ef_construction 100: about a
// million neighbour links): the insert rate of building it slot by slot, and the latency and
// recall@10 of k-nearest searches at several ef against a brute-force scan.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_search.h"

namespace tarnel::engine {
namespace hnsw_bench {
namespace {

// Draws fixed-seed vectors, indexes them once, and reads everything reported here from that one
// shared object. The first benchmark to call built() pays for the whole setup, before its timing
// loop starts; later ones reuse the result. The setup times the inserts, counts the links and
// finds each query's exact ten nearest slots by a full scan. The search benchmark scores its
// answers against those sets, and the brute-force one repeats the scan as a latency to compare
// with.
constexpr std::uint64_t kSlots = 100'000;
constexpr std::uint64_t kDimension = 64;
constexpr std::uint64_t kQueries = 200;

std::vector<float> random_vectors(std::uint64_t count, std::uint64_t seed) {
  bench::Random rng{seed};
  std::vector<float> out(count * kDimension);
  // With a 64-bit draw the shift leaves 24 bits, which a float holds exactly. Scaling by 2^-23 and
  // subtracting 1 gives values in [-1, 1): 0 becomes -1, 0x800000 becomes 0.
  for (float& x : out) x = static_cast<float>(rng.next() >> 40) * 0x1.0p-23f - 1.0f;
  return out;
}

std::vector<float> norms_of(const std::vector<float>& vectors) {
  std::vector<float> out;
  for (std::size_t at = 0; at < vectors.size(); at += kDimension) {
    const std::span<const float> v(vectors.data() + at, kDimension);
    out.push_back(std::sqrt(dot_product_f32(v, v)));
  }
  return out;
}

// Members initialise in declaration order, so each norms array must stay below the vectors it is
// computed from. The two seeds differ so that the queries are not simply the first stored vectors.
struct Built {
  std::vector<float> vectors = random_vectors(kSlots, 1);
  std::vector<float> norms = norms_of(vectors);
  std::vector<float> queries = random_vectors(kQueries, 2);
  std::vector<float> query_norms = norms_of(queries);
  HnswIndex index;
  double insert_seconds = 0;
  std::uint64_t links = 0;
  std::vector<std::set<std::uint32_t>> truth;

  Built() {
    index.metric = kMetricEuclidean;
    index.dimension = kDimension;
    index.m = 8;
    index.ef_construction = 100;
    index.ef_search = 10;
    index.level_seed = 42;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t s = 0; s < kSlots; ++s) {
      if (!hnsw_insert_incremental(index, s, vectors, norms, kDimension)) std::abort();
    }
    // The clock is read before the link count and the exact scans, which keeps both out of the
    // insert time.
    insert_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const HnswLayerLinks& layer : index.layers) {
      for (std::uint64_t r = 0; r < layer.row_count(); ++r) {
        links += layer.list(static_cast<std::uint32_t>(r)).size();
      }
    }
    const HnswVectorView view = this->view();
    for (std::uint64_t q = 0; q < kQueries; ++q) {
      std::vector<HnswCandidate> all;
      for (std::uint32_t s = 0; s < kSlots; ++s) {
        all.push_back({s, hnsw_query_distance(view, query(q), query_norms[q], s)});
      }
      // Only the first ten places need to be in order, so the rest of the 100,000 candidates stay
      // unsorted.
      std::partial_sort(all.begin(), all.begin() + 10, all.end(),
                        [](const auto& a, const auto& b) { return a.distance < b.distance; });
      std::set<std::uint32_t> best;
      for (int i = 0; i < 10; ++i) best.insert(all[i].slot);
      truth.push_back(std::move(best));
    }
  }
  // The metric here has to match index.metric, or the exact answers would rank by another distance
  // than the graph was built with.
  [[nodiscard]] HnswVectorView view() const {
    return {vectors, norms, kDimension, kMetricEuclidean};
  }
  [[nodiscard]] std::span<const float> query(std::uint64_t q) const {
    return std::span<const float>(queries).subspan(q * kDimension, kDimension);
  }
};

const Built& built() {
  static const Built b;
  return b;
}

// The inserts were timed in the constructor, so the loop only reads a field and its reported time
// means nothing; the counters carry the result.
void BM_HnswInsert100k(benchmark::State& state) {
  const Built& b = built();
  for (auto _ : state) benchmark::DoNotOptimize(b.index.node_count);
  state.counters["inserts_per_s"] = static_cast<double>(kSlots) / b.insert_seconds;
  state.counters["build_s"] = b.insert_seconds;
  state.counters["links"] = static_cast<double>(b.links);
}
BENCHMARK(BM_HnswInsert100k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HnswSearchTop10(benchmark::State& state) {
  const Built& b = built();
  const auto ef = static_cast<std::uint64_t>(state.range(0));
  const HnswVectorView view = b.view();
  std::uint64_t q = 0;
  std::uint64_t hits = 0;
  std::uint64_t searches = 0;
  for (auto _ : state) {
    const auto found = hnsw_knn_search(b.index, b.query(q), 10, ef, b.query_norms[q], view);
    for (const HnswCandidate& c : found) hits += b.truth[q].count(c.slot);
    ++searches;
    // Queries repeat after 200 iterations, and a shorter run scores just the first few. Three
    // searches with 27 hits give a recall of 27 / 30 = 0.9.
    q = (q + 1) % kQueries;
  }
  state.counters["recall_at_10"] = static_cast<double>(hits) / (10.0 * searches);
}
BENCHMARK(BM_HnswSearchTop10)
    ->Arg(10)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);

void BM_BruteForceTop10(benchmark::State& state) {
  const Built& b = built();
  const HnswVectorView view = b.view();
  std::uint64_t q = 0;
  std::vector<HnswCandidate> all(kSlots);
  for (auto _ : state) {
    for (std::uint32_t s = 0; s < kSlots; ++s) {
      // Every entry is rewritten, slot included, because the previous sort left the array
      // reordered.
      all[s] = {s, hnsw_query_distance(view, b.query(q), b.query_norms[q], s)};
    }
    std::partial_sort(all.begin(), all.begin() + 10, all.end(),
                      [](const auto& x, const auto& y) { return x.distance < y.distance; });
    benchmark::DoNotOptimize(all.front());
    q = (q + 1) % kQueries;
  }
}
BENCHMARK(BM_BruteForceTop10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hnsw_bench
}  // namespace tarnel::engine
