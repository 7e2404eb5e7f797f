// RETURN id(n), vector_score(n, 'emb', $q) AS s ORDER BY s DESC LIMIT 10 over 100,000 nodes with
// vectors of 128 floats, through the read entry: served by the HNSW index (at several search
// breadths, with recall@10 against the exact answer) against the exact scan of the store and the
// ordinary per-row plan.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bench/engine/bench_support.h"
#include "bench/engine/graph/cypher/exec/typed_node_graph.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/cypher/exec/retrieval/vector_hits.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"

namespace tarnel::engine::cypher {
namespace vector_retrieval_bench {
namespace {

// Builds one graph with its vector index, a fixed set of query vectors and their exact answers on
// first use, then times several ways of answering those queries. Each benchmark steps through the
// queries in turn and wraps around, so longer runs repeat the same set. Where the answer may
// differ from the exact one, the returned ids are compared with the stored sets to give recall.
// All benchmarks share the one graph, so a search breadth set by one run stays in the index until
// it is set again.
constexpr std::uint64_t kNodes = 100'000;
constexpr std::uint32_t kDimension = 128;
constexpr std::uint64_t kQueries = 50;

// Both queries return the id as the first column because ids() reads it by position. They differ
// only in the exact option, so their id sets can be compared.
const char* const kServed =
    "MATCH (n:T) RETURN id(n) AS i, vector_score(n, 'emb', $q) AS s ORDER BY s DESC LIMIT 10";
const char* const kExact =
    "MATCH (n:T) RETURN id(n) AS i, vector_score(n, 'emb', $q, {exact: true}) AS s "
    "ORDER BY s DESC LIMIT 10";

struct Setup {
  std::unique_ptr<DirGraph> graph = bench::typed_node_graph(
      kNodes, false, [](std::uint64_t i) { return static_cast<std::int64_t>(i); });
  std::vector<QueryParams> queries;
  // The same components as in `queries`, kept as floats for the direct index search. Query 3
  // occupies elements 384 to 511.
  std::vector<float> query_vectors;  // kQueries × kDimension
  std::vector<std::set<std::int64_t>> truth;
  double build_seconds = 0;

  Setup() {
    build_seconds = bench::embed_with_index(*graph, kNodes, kDimension, 16);

    // Seed 2 differs from the seed 1 used for the stored vectors, so the queries do not simply
    // repeat the first stored ones.
    const std::vector<float> q = bench::random_vectors(kQueries, kDimension, 2);
    query_vectors = q;
    for (std::uint64_t i = 0; i < kQueries; ++i) {
      std::vector<Value> items;
      for (std::uint32_t d = 0; d < kDimension; ++d) {
        items.push_back(Value::float64(q[i * kDimension + d]));
      }
      QueryParams params;
      params.emplace("q", Value::list(std::move(items)));
      queries.push_back(std::move(params));
      // ids() reads queries[i], so the parameters have to be stored before the exact answer is
      // computed.
      truth.push_back(ids(kExact, i));
    }
  }

  // Runs query number `q` and returns its ids as a set, which drops rank and score: recall counts
  // membership only. A failed query aborts the process, so it cannot pass for an empty answer.
  std::set<std::int64_t> ids(const char* query, std::uint64_t q,
                             const NameSet* disabled = nullptr) const {
    ExecuteOptions options;
    options.parameters = &queries[q];
    options.disabled_passes = disabled;
    auto result = execute_read(*graph, query, options);
    if (!result) std::abort();
    std::set<std::int64_t> out;
    for (const auto& row : result->rows) out.insert(row.at(0).as_int64());
    return out;
  }

  void set_ef_search(std::uint64_t ef) {
    graph->embedding_stores.at({"T", "emb"}).index->ef_search = ef;
  }
};

// The costly construction runs once, in the first benchmark that gets here and before its timed
// loop. The reference is mutable because set_ef_search changes the index.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_VectorTopK_Hnsw(benchmark::State& state) {
  Setup& s = setup();
  s.set_ef_search(static_cast<std::uint64_t>(state.range(0)));
  std::uint64_t q = 0, hits = 0, runs = 0;
  for (auto _ : state) {
    for (const std::int64_t id : s.ids(kServed, q)) hits += s.truth[q].count(id);
    ++runs;
    q = (q + 1) % kQueries;
  }
  // A run scores at most ten hits because of LIMIT 10: 470 hits over 50 runs give 470 / (10 × 50)
  // = 0.94.
  state.counters["recall_at_10"] = static_cast<double>(hits) / (10.0 * static_cast<double>(runs));
  state.counters["index_build_s"] = s.build_seconds;
}
BENCHMARK(BM_VectorTopK_Hnsw)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// The index's own search as the served query makes it (k four times the limit, at the given ef):
// what the served query costs beyond this is the query path's own.
void BM_VectorTopK_IndexOnly(benchmark::State& state) {
  Setup& s = setup();
  const auto ef = static_cast<std::uint64_t>(state.range(0));
  const EmbeddingStore& store = s.graph->embedding_stores.at({"T", "emb"});
  const HnswVectorView view = embedding_store_view(store, store.index->metric);
  std::uint64_t q = 0;
  for (auto _ : state) {
    const std::span<const float> query(s.query_vectors.data() + q * kDimension, kDimension);
    // Computed inside the loop, so the norm's cost is part of the measured search.
    const float norm = std::sqrt(dot_product_f32(query, query));
    // The breadth is kept at k = 40 or more: argument 16 searches with 40, while 64 and 256 pass
    // through unchanged.
    benchmark::DoNotOptimize(
        hnsw_search(*store.index, query, 40, std::max<std::uint64_t>(ef, 40), norm, view));
    q = (q + 1) % kQueries;
  }
}
BENCHMARK(BM_VectorTopK_IndexOnly)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_VectorTopK_ExactScan(benchmark::State& state) {
  Setup& s = setup();
  std::uint64_t q = 0;
  for (auto _ : state) {
    // No recall is reported because the stored answers came from this same query.
    benchmark::DoNotOptimize(s.ids(kExact, q));
    q = (q + 1) % kQueries;
  }
}
BENCHMARK(BM_VectorTopK_ExactScan)->Unit(benchmark::kMicrosecond);

void BM_VectorTopK_PerRowPlan(benchmark::State& state) {
  Setup& s = setup();
  // Leaves the query text as it is and turns off only this pass, so the timing difference from
  // kServed comes from the plan.
  static const NameSet kUnfused{"fuse_vector_score_order_limit"};
  std::uint64_t q = 0, hits = 0, runs = 0;
  for (auto _ : state) {
    for (const std::int64_t id : s.ids(kServed, q, &kUnfused)) hits += s.truth[q].count(id);
    ++runs;
    q = (q + 1) % kQueries;
  }
  state.counters["recall_at_10"] = static_cast<double>(hits) / (10.0 * static_cast<double>(runs));
}
BENCHMARK(BM_VectorTopK_PerRowPlan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vector_retrieval_bench
}  // namespace tarnel::engine::cypher
