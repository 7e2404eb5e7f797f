// Prints what the vector metrics, the HNSW index, the text analyzer and BM25 compute, as one JSON
// document, for tests/python/test_index_reference.py to recompute with Python's math, unicodedata
// and a plain BM25.
//
//   index_reference metrics SEED
//       random vector pairs of 1 to 64 components (zero vectors, points on and beyond the unit
//       ball's rim among them) with their four similarities
//   index_reference hnsw METRIC COUNT DIMENSION QUERIES SEED
//       COUNT random vectors inserted one by one into an index (M 16, ef_construction 200,
//       ef_search 64) and the ten nearest slots it finds for each random query
//   index_reference analyzer < TEXT
//       the tokens of the text on standard input, as hexadecimal UTF-8
//   index_reference bm25 < LINES
//       "D n", n documents (slot = line number), "Q m", m queries: for each query its terms and
//       every document's score, and the best ten through the postings
//
// Random numbers come from a splitmix64 stream of SEED; components are uniform in [-1, 1).

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/indexes/bm25.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "engine/graph/indexes/text_analyzer.h"
#include "engine/graph/indexes/text_index_documents.h"

namespace tarnel::engine {
namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float component() { return static_cast<float>(next() >> 40) * 0x1.0p-23f - 1.0f; }
  std::vector<float> vector(std::size_t n, float scale) {
    std::vector<float> v(n);
    for (float& x : v) x = component() * scale;
    return v;
  }
};

std::string json_floats(const std::vector<float>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += fmt::format("{}{}", i ? "," : "", v[i]);
  return out + "]";
}

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return out;
}

int metrics(std::uint64_t seed) {
  Random rng{seed};
  std::string out = "{\"pairs\":[";
  bool first = true;
  for (const std::size_t n : {1, 2, 3, 7, 8, 9, 16, 17, 33, 64}) {
    for (int i = 0; i < 12; ++i) {
      // Most pairs lie well inside the unit ball; some are scaled onto or beyond its rim, and the
      // first pair of each size has a zero vector.
      const float scale = i % 4 == 3 ? 2.0f : 0.9f / std::sqrt(static_cast<float>(n));
      std::vector<float> a = i == 0 ? std::vector<float>(n, 0.0f) : rng.vector(n, scale);
      const std::vector<float> b = rng.vector(n, scale);
      const PreparedVectorQuery cosine = vector_metric_prepare(kMetricCosine, a);
      out += fmt::format(
          "{}{{\"a\":{},\"b\":{},\"cosine\":{},\"dot\":{},\"euclidean\":{},\"poincare\":{}}}",
          first ? "" : ",", json_floats(a), json_floats(b),
          vector_metric_score(cosine, a, b, std::sqrt(dot_product_f32(b, b))),
          dot_product_f32(a, b), euclidean_similarity_f32(a, b), poincare_similarity_f32(a, b));
      first = false;
    }
  }
  fmt::print("{}]}}\n", out);
  return 0;
}

int hnsw(std::uint8_t metric, std::uint64_t count, std::uint64_t dimension, std::uint64_t queries,
         std::uint64_t seed) {
  Random rng{seed};
  std::vector<float> vectors;
  std::vector<float> norms;
  HnswIndex index;
  index.metric = metric;
  index.dimension = dimension;
  index.m = 16;
  index.ef_construction = 200;
  index.ef_search = 64;
  index.level_seed = seed;
  std::string out = "{\"vectors\":[";
  for (std::uint64_t s = 0; s < count; ++s) {
    const std::vector<float> v = rng.vector(dimension, 1.0f);
    vectors.insert(vectors.end(), v.begin(), v.end());
    norms.push_back(std::sqrt(dot_product_f32(v, v)));
    if (const auto done = hnsw_insert_incremental(index, s, vectors, norms, dimension); !done) {
      fmt::print(stderr, "insert {}: {}\n", s, done.error());
      return 1;
    }
    out += fmt::format("{}{}", s ? "," : "", json_floats(v));
  }
  out += "],\"queries\":[";
  const HnswVectorView view{vectors, norms, dimension, metric};
  for (std::uint64_t q = 0; q < queries; ++q) {
    const std::vector<float> v = rng.vector(dimension, 1.0f);
    const auto found =
        hnsw_knn_search(index, v, 10, std::nullopt, std::sqrt(dot_product_f32(v, v)), view);
    std::string slots;
    for (std::size_t i = 0; i < found.size(); ++i) {
      slots += fmt::format("{}{}", i ? "," : "", found[i].slot);
    }
    out += fmt::format("{}{{\"query\":{},\"found\":[{}]}}", q ? "," : "", json_floats(v), slots);
  }
  fmt::print("{}]}}\n", out);
  return 0;
}

int analyzer() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
  std::string out = "{\"tokens\":[";
  std::size_t position = 0;
  bool first = true;
  while (const auto token = text_analyzer_tokens(text, position)) {
    out += fmt::format("{}\"{}\"", first ? "" : ",", hex(token->text()));
    first = false;
  }
  fmt::print("{}]}}\n", out);
  return 0;
}

int bm25() {
  std::string line;
  std::getline(std::cin, line);
  const std::uint32_t documents = static_cast<std::uint32_t>(std::stoul(line.substr(2)));
  TextIndexCore core;
  for (std::uint32_t slot = 0; slot < documents; ++slot) {
    std::getline(std::cin, line);
    text_index_put_document(core, slot, line);
  }
  std::getline(std::cin, line);
  const std::uint64_t queries = std::stoul(line.substr(2));
  std::string out = "{\"queries\":[";
  for (std::uint64_t q = 0; q < queries; ++q) {
    std::getline(std::cin, line);
    const std::vector<TextQueryTerm> terms = text_query_terms(core, line);
    std::string names;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      names += fmt::format("{}\"{}\"", i ? "," : "", hex(*core.term_names[terms[i].term]));
    }
    std::string scores;
    for (std::uint32_t slot = 0; slot < documents; ++slot) {
      scores += fmt::format("{}{}", slot ? "," : "", bm25_score_document(core, slot, terms));
    }
    std::string top;
    const auto hits = bm25_score_postings(core, terms, 10);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      top += fmt::format("{}[{},{}]", i ? "," : "", hits[i].slot, hits[i].score);
    }
    out += fmt::format("{}{{\"terms\":[{}],\"scores\":[{}],\"top\":[{}]}}", q ? "," : "", names,
                       scores, top);
  }
  fmt::print("{}]}}\n", out);
  return 0;
}

int run(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const auto arg = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
  if (mode == "metrics" && argc == 3) return metrics(arg(2));
  if (mode == "hnsw" && argc == 7) {
    return hnsw(static_cast<std::uint8_t>(arg(2)), arg(3), arg(4), arg(5), arg(6));
  }
  if (mode == "analyzer") return analyzer();
  if (mode == "bm25") return bm25();
  fmt::print(stderr, "usage: index_reference metrics|hnsw|analyzer|bm25 ...\n");
  return 2;
}

}  // namespace
}  // namespace tarnel::engine

int main(int argc, char** argv) { return tarnel::engine::run(argc, argv); }
