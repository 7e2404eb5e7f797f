// What a top-10 retrieval query costs through the query language beyond the index's own search,
// at 100,000 nodes:
//
//   vector  MATCH (n:T) RETURN n.x, vector_score(n, 'emb', $q) AS s ORDER BY s DESC LIMIT 10
//           (128 floats, cosine) against the HNSW search that query makes (k 40, its ef);
//   text    MATCH (n:Doc) RETURN n.title, text_bm25(n, 'body', ...) AS s ORDER BY s DESC LIMIT 10
//           with the terms written in the query and given as $t, against the analysis of the
//           terms and the BM25 top-10 from their postings.
//
//   retrieval_fixed_cost [--nodes N] [--queries Q] [--runs R] [--ef EF]
//
// Each query is timed alone on both sides in each of R rounds, the two alternating which goes
// first; a query's fastest run on each side counts, and the fixed cost is the difference of the
// two sides' means over the queries, in microseconds. Never part of the test command: run it by
// hand from the release build (build/release/bench/retrieval_fixed_cost).

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "bench/engine/graph/cypher/exec/retrieval/retrieval_graphs.h"
#include "bench/engine/graph/cypher/exec/typed_node_graph.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/functions/text_bm25.h"
#include "engine/graph/cypher/exec/retrieval/text_bm25_top_k.h"
#include "engine/graph/cypher/exec/retrieval/vector_hits.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/indexes/bm25.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace retrieval_fixed_cost {
namespace {

using namespace tarnel::engine;
using namespace tarnel::engine::cypher;
namespace fixtures = tarnel::fixtures;

constexpr std::uint32_t kDimension = 128;
constexpr std::uint64_t kLimit = 10;

struct Options {
  std::uint64_t nodes = 100'000;
  std::uint64_t queries = 50;
  std::uint64_t runs = 7;
  std::uint64_t ef = 64;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Per-query microseconds of `served` and `index_only`, each given the query number: every query
// is timed alone, the two sides alternating which goes first, and each query's fastest run counts,
// so that a run another process interrupted never enters the figure; the means over the queries
// are returned.
std::pair<double, double> interleaved(const Options& o,
                                      const std::function<void(std::uint64_t)>& served,
                                      const std::function<void(std::uint64_t)>& index_only) {
  std::vector<double> best_served(o.queries, 1e300);
  std::vector<double> best_index(o.queries, 1e300);
  const auto time = [](const std::function<void(std::uint64_t)>& run, std::uint64_t q,
                       double& best) {
    const auto start = std::chrono::steady_clock::now();
    run(q);
    best = std::min(best, seconds_since(start) * 1e6);
  };
  // One warm-up round each, untimed.
  for (std::uint64_t q = 0; q < o.queries; ++q) {
    served(q);
    index_only(q);
  }
  for (std::uint64_t r = 0; r < o.runs; ++r) {
    for (std::uint64_t q = 0; q < o.queries; ++q) {
      if ((r + q) % 2 == 0) {
        time(served, q, best_served[q]);
        time(index_only, q, best_index[q]);
      } else {
        time(index_only, q, best_index[q]);
        time(served, q, best_served[q]);
      }
    }
  }
  double served_sum = 0;
  double index_sum = 0;
  for (std::uint64_t q = 0; q < o.queries; ++q) {
    served_sum += best_served[q];
    index_sum += best_index[q];
  }
  const auto count = static_cast<double>(o.queries);
  return {served_sum / count, index_sum / count};
}

void report(std::string_view name, std::pair<double, double> times) {
  fmt::print("{:<28} query {:>9.1f} us   index alone {:>9.1f} us   fixed cost {:>8.1f} us\n", name,
             times.first, times.second, times.first - times.second);
}

void fail(std::string_view what) {
  fmt::print(stderr, "retrieval_fixed_cost: {}\n", what);
  std::exit(1);
}

void vector_fixed_cost(const Options& o) {
  std::unique_ptr<DirGraph> graph = tarnel::engine::bench::typed_node_graph(
      o.nodes, false, [](std::uint64_t i) { return static_cast<std::int64_t>(i); });
  const double build_seconds =
      tarnel::engine::bench::embed_with_index(*graph, o.nodes, kDimension, o.ef);
  fmt::print("vector index: {} nodes built in {:.1f} s (M 12, ef_construction 64, ef {})\n",
             o.nodes, build_seconds, o.ef);

  const std::vector<float> query_vectors =
      tarnel::engine::bench::random_vectors(o.queries, kDimension, 2);
  std::vector<QueryParams> params(o.queries);
  for (std::uint64_t q = 0; q < o.queries; ++q) {
    std::vector<Value> items;
    for (std::uint32_t d = 0; d < kDimension; ++d) {
      items.push_back(Value::float64(query_vectors[q * kDimension + d]));
    }
    params[q].emplace("q", Value::list(std::move(items)));
  }
  const std::string text =
      "MATCH (n:T) RETURN n.x, vector_score(n, 'emb', $q) AS s ORDER BY s DESC LIMIT 10";
  const EmbeddingStore& held = graph->embedding_stores.at({"T", "emb"});
  const HnswVectorView view = embedding_store_view(held, held.index->metric);
  const std::uint64_t k = kLimit * 4;
  const std::uint64_t ef = std::max(o.ef, k);
  std::uint64_t sink = 0;
  const auto served = [&](std::uint64_t q) {
    ExecuteOptions options;
    options.parameters = &params[q];
    auto result = execute_read(*graph, text, options);
    if (!result || result->rows.size() != kLimit) fail("vector query failed");
    sink += result->rows.size();
  };
  const auto index_only = [&](std::uint64_t q) {
    // The served query reads its vector from the parameter list as doubles.
    std::vector<float> query(kDimension);
    const auto& items = params[q].at("q").as_list();
    for (std::uint32_t d = 0; d < kDimension; ++d) {
      query[d] = static_cast<float>(items[d].as_float64());
    }
    const float norm = std::sqrt(dot_product_f32(query, query));
    sink += hnsw_search(*held.index, query, k, ef, norm, view).size();
  };
  report("vector_score", interleaved(o, served, index_only));
  if (sink == 0) fail("no answers");
}

void text_fixed_cost(const Options& o) {
  const std::shared_ptr<DirGraph> graph =
      tarnel::engine::bench::text_corpus_graph(static_cast<std::uint32_t>(o.nodes));
  if (graph == nullptr) fail("text graph did not open");
  const TextIndex* index = graph_find_text_index(*graph, "Doc", "body");
  if (index == nullptr) fail("text graph has no index");
  // Terms with 100 postings each at 100,000 documents, a different one for each query.
  std::vector<std::string> terms(o.queries);
  std::vector<QueryParams> params(o.queries);
  for (std::uint64_t q = 0; q < o.queries; ++q) {
    terms[q] = fmt::format("rare w{}", q % 100);
    params[q].emplace("t", Value::string(terms[q]));
  }
  std::uint64_t sink = 0;
  const auto index_only = [&](std::uint64_t q) {
    const std::shared_lock lock(index->lock);
    const std::vector<TextQueryTerm> query = text_query_terms(index->core, terms[q]);
    sink += bm25_top_candidates(*index, query, kLimit).size();
  };
  const auto run = [&](const std::string& text, const QueryParams* parameters) {
    ExecuteOptions options;
    options.parameters = parameters;
    auto result = execute_read(*graph, text, options);
    if (!result || result->rows.size() != kLimit) fail("text query failed");
    sink += result->rows.size();
  };
  std::vector<std::string> literal(o.queries);
  for (std::uint64_t q = 0; q < o.queries; ++q) {
    literal[q] = fmt::format(
        "MATCH (n:Doc) RETURN n.title, text_bm25(n, 'body', '{}') AS s ORDER BY s DESC LIMIT 10",
        terms[q]);
  }
  report("text_bm25, terms in the text",
         interleaved(
             o, [&](std::uint64_t q) { run(literal[q], nullptr); }, index_only));
  const std::string with_parameter =
      "MATCH (n:Doc) RETURN n.title, text_bm25(n, 'body', $t) AS s ORDER BY s DESC LIMIT 10";
  report("text_bm25, terms as $t",
         interleaved(
             o, [&](std::uint64_t q) { run(with_parameter, &params[q]); }, index_only));
  if (sink == 0) fail("no answers");
}

std::uint64_t number(const char* text, const char* flag) {
  return tarnel::engine::bench::positive_number_argument(text, flag);
}

}  // namespace
}  // namespace retrieval_fixed_cost

int main(int argc, char** argv) {
  using namespace retrieval_fixed_cost;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      fmt::print(stderr, "{} wants a value\n", flag);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--nodes") {
      o.nodes = number(value, "--nodes");
    } else if (flag == "--queries") {
      o.queries = number(value, "--queries");
    } else if (flag == "--runs") {
      o.runs = number(value, "--runs");
    } else if (flag == "--ef") {
      o.ef = number(value, "--ef");
    } else {
      fmt::print(stderr, "unknown flag {}\n", flag);
      return 2;
    }
  }
  if (o.nodes < 1000) {
    fmt::print(stderr, "--nodes wants at least 1000\n");
    return 2;
  }
  text_fixed_cost(o);
  vector_fixed_cost(o);
  return 0;
}
