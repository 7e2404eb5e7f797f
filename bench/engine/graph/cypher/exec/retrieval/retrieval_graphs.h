#pragma once
// The graphs the retrieval benchmarks search: node type "T" given an embedding store "emb" of
// random vectors under an HNSW index, and a BM25 corpus of documents of type "Doc".

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::bench {

// `count` vectors of `dimension` components, uniform in [-1, 1), one after the other.
inline std::vector<float> random_vectors(std::uint64_t count, std::uint32_t dimension,
                                         std::uint64_t seed) {
  Random rng{seed};
  std::vector<float> out(count * dimension);
  for (float& x : out) x = static_cast<float>(rng.next() >> 40) * 0x1.0p-23f - 1.0f;
  return out;
}

// Gives type "T" of `graph` (nodes 0 to `nodes` - 1, slot s for node s) an embedding store "emb"
// of random vectors (seed 1) indexed for cosine search (M 12, ef_construction 64, search ef `ef`),
// the vectors living in the index's rows as a loaded store's do.
// Answers the index build's seconds.
inline double embed_with_index(DirGraph& graph, std::uint64_t nodes, std::uint32_t dimension,
                               std::uint32_t ef) {
  EmbeddingStore store;
  store.dimension = dimension;
  store.data = random_vectors(nodes, dimension, 1);
  for (std::uint32_t s = 0; s < nodes; ++s) {
    const std::span<const float> v(store.data.data() + std::size_t{s} * dimension, dimension);
    store.norms.push_back(std::sqrt(dot_product_f32(v, v)));
    store.slot_nodes.push_back(s);
    store.node_slots.emplace(s, s);
  }
  HnswIndex index;
  index.metric = kMetricCosine;
  index.dimension = dimension;
  index.m = 12;
  index.ef_construction = 64;
  index.ef_search = ef;
  index.level_seed = 42;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t s = 0; s < nodes; ++s) {
    if (!hnsw_insert_incremental(index, s, store.data, store.norms, dimension)) {
      std::fputs("vector index build failed\n", stderr);
      std::abort();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  store.index = std::move(index);
  // As a loaded index does, the index's rows hold the one copy of the vectors.
  (void)embedding_store_share_vectors(store);
  store.pending->watermark = static_cast<std::uint32_t>(nodes);
  graph.embedding_stores.emplace(std::make_pair(std::string("T"), std::string("emb")),
                                 std::move(store));
  (void)graph.interner.intern("emb");
  return seconds;
}

// `documents` documents of type "Doc" under a BM25 index of "body": every document holds "common"
// (frequency 1 or 2) and one of a hundred words "w0" to "w99"; "rare" is in every thousandth
// document, with a frequency of 1 to 3.
inline std::shared_ptr<DirGraph> text_corpus_graph(std::uint32_t documents) {
  fixtures::ContainerDescription g;
  fixtures::TextIndexFixture text{"Doc", "body", "", 0, documents, 0, {}, {}, {}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> common;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rare;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> words(100);
  for (std::uint32_t i = 0; i < documents; ++i) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i), Value::string(fmt::format("d{}", i)), "Doc", {}});
    common.emplace_back(i, 1 + i % 2);
    words[i % 100].emplace_back(i, 1);
    if (i % 1000 == 0) rare.emplace_back(i, 1 + (i / 1000) % 3);
    text.documents.push_back(i);
  }
  text.postings.emplace_back("common", std::move(common));
  text.postings.emplace_back("rare", std::move(rare));
  for (std::uint32_t w = 0; w < 100; ++w) {
    text.postings.emplace_back(fmt::format("w{}", w), std::move(words[w]));
  }
  g.text_index = fixtures::text_index_payload({text});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  return loaded ? *loaded : nullptr;
}

}  // namespace tarnel::engine::bench
