// vector_score and text_bm25 over 100,000 nodes through the read entry. Three shapes of one call:
// the query written as a literal and the query given as a parameter (both keyed, so prepared once
// per run and kept in the executor's slots), against the same parameter reached through an
// expression that reads the row (no key, so prepared again for every row).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace retrieval_scores_bench {
namespace {

constexpr std::uint32_t kNodes = 100'000;
constexpr std::uint32_t kDimension = 16;

std::shared_ptr<DirGraph> scored_graph() {
  fixtures::ContainerDescription g;
  fixtures::EmbeddingStoreFixture store{"Doc", "emb", kDimension, {}, {}};
  store.data.reserve(static_cast<std::size_t>(kNodes) * kDimension);
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i), Value::string(fmt::format("d{}", i)), "Doc", {}});
    for (std::uint32_t d = 0; d < kDimension; ++d) {
      store.data.push_back(static_cast<float>((i * 31 + d * 7) % 97) / 97.0f);
    }
    store.slot_nodes.push_back(i);
  }
  g.embeddings = fixtures::embeddings_payload({store});
  // Every document holds "common" and one of a hundred words.
  fixtures::TextIndexFixture text{"Doc", "body", "", 0, kNodes, 0, {}, {}, {}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> common;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> words(100);
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    common.emplace_back(i, 1);
    words[i % 100].emplace_back(i, 1);
  }
  text.postings.emplace_back("common", std::move(common));
  for (std::uint32_t w = 0; w < 100; ++w) {
    text.postings.emplace_back(fmt::format("w{}", w), std::move(words[w]));
  }
  g.text_index = fixtures::text_index_payload({text});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  return loaded ? *loaded : nullptr;
}

const DirGraph* graph() {
  static const std::shared_ptr<DirGraph> g = scored_graph();
  return g.get();
}

std::vector<Value> query_values() {
  std::vector<Value> q;
  for (std::uint32_t d = 0; d < kDimension; ++d) q.push_back(Value::float64(0.1 * (d + 1)));
  return q;
}

std::string query_literal() {
  std::string text;
  for (std::uint32_t d = 0; d < kDimension; ++d) {
    text += fmt::format("{}{}", d == 0 ? "" : ", ", 0.1 * (d + 1));
  }
  return "[" + text + "]";
}

void run_scores(benchmark::State& state, const std::string& query, const QueryParams* params) {
  const DirGraph* g = graph();
  if (g == nullptr) {
    state.SkipWithError("fixture graph did not open");
    return;
  }
  ExecuteOptions options;
  options.parameters = params;
  for (auto _ : state) {
    auto result = execute_read(*g, query, options);
    if (!result || result->rows.size() != 1 ||
        result->rows.front().front().kind() != ValueKind::Float64) {
      state.SkipWithError("scoring query failed");
      return;
    }
    benchmark::DoNotOptimize(result->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_VectorScoreCached(benchmark::State& state) {
  run_scores(state,
             "MATCH (n:Doc) RETURN sum(vector_score(n, 'emb', " + query_literal() + ")) AS s",
             nullptr);
}
BENCHMARK(BM_VectorScoreCached)->Unit(benchmark::kMillisecond)->UseRealTime();

const QueryParams& vector_params() {
  static const QueryParams params{{"q", Value::list(query_values())},
                                  {"exact", Value::boolean(false)}};
  return params;
}

const QueryParams& text_params() {
  static const QueryParams params{{"q", Value::string("w7 common")}};
  return params;
}

// A parameter of a RETURN item is folded into its value before the call sees it; one inside a map
// literal reaches the call as written, and its name is part of the key.
void BM_VectorScoreParameterCached(benchmark::State& state) {
  run_scores(state, "MATCH (n:Doc) RETURN sum(vector_score(n, 'emb', $q, {exact: $exact})) AS s",
             &vector_params());
}
BENCHMARK(BM_VectorScoreParameterCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// CASE is evaluated per row, so the query it yields has no key.
void BM_VectorScoreRowDependent(benchmark::State& state) {
  run_scores(state,
             "MATCH (n:Doc) RETURN sum(vector_score(n, 'emb', CASE WHEN n IS NOT NULL THEN $q "
             "END)) AS s",
             &vector_params());
}
BENCHMARK(BM_VectorScoreRowDependent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextBm25Cached(benchmark::State& state) {
  run_scores(state, "MATCH (n:Doc) RETURN sum(text_bm25(n, 'body', 'w7 common')) AS s", nullptr);
}
BENCHMARK(BM_TextBm25Cached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextBm25ParameterCached(benchmark::State& state) {
  run_scores(state, "MATCH (n:Doc) RETURN sum(text_bm25(n, 'body', $q)) AS s", &text_params());
}
BENCHMARK(BM_TextBm25ParameterCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextBm25RowDependent(benchmark::State& state) {
  run_scores(state,
             "MATCH (n:Doc) RETURN sum(text_bm25(n, 'body', CASE WHEN n IS NOT NULL THEN $q "
             "END)) AS s",
             &text_params());
}
BENCHMARK(BM_TextBm25RowDependent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace retrieval_scores_bench
}  // namespace tarnel::engine::cypher
