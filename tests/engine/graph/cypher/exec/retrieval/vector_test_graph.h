#pragma once
// Graphs of Doc nodes with a two-float embedding store "emb" (and optionally its HNSW index), for
// the vector retrieval tests, opened from fixture files on the memory, mapped and disk backends.
//
// Docs come first (node i is Doc "d{i}", slot i of the store), then the Note nodes, which have no
// store. Memory and mapped graphs load a container with the embeddings and vector-index sections;
// a disk graph loads a directory with the embeddings sidecar and has its index section installed
// after opening (directories carry no index file).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/vector_index_section.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/vector_index_writer.h"

namespace tarnel::engine::cypher::vector_test {

using scan_test::Backend;
using scan_test::backend_name;
inline constexpr Backend kBackends[] = {Backend::Memory, Backend::Mapped, Backend::Disk};

struct Docs {
  std::vector<std::array<float, 2>> vectors;  // one per Doc
  std::uint32_t notes = 1;
  std::optional<fixtures::VectorIndexFixture> index;
};

// A complete index over every Doc (an exhaustive search), with the given metric.
inline fixtures::VectorIndexFixture full_index(const Docs& docs, std::uint32_t metric = 0) {
  return fixtures::complete_vector_index(
      "Doc", "emb", static_cast<std::uint32_t>(docs.vectors.size()), 2, metric);
}

inline fixtures::EmbeddingStoreFixture store_fixture(const Docs& docs) {
  fixtures::EmbeddingStoreFixture store{"Doc", "emb", 2, {}, {}};
  for (std::uint32_t i = 0; i < docs.vectors.size(); ++i) {
    store.data.insert(store.data.end(), docs.vectors[i].begin(), docs.vectors[i].end());
    store.slot_nodes.push_back(i);
  }
  return store;
}

inline std::shared_ptr<DirGraph> open_docs(const Docs& docs, Backend backend,
                                           const fixtures::FixtureDir& dir) {
  const auto doc_count = static_cast<std::uint32_t>(docs.vectors.size());
  std::shared_ptr<DirGraph> graph;
  if (backend == Backend::Disk) {
    fixtures::DirGraphFixture g;
    for (std::uint32_t i = 0; i < doc_count; ++i) g.nodes.push_back({"Doc"});
    for (std::uint32_t i = 0; i < docs.notes; ++i) g.nodes.push_back({"Note"});
    g.embeddings = {store_fixture(docs)};
    const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
    auto opened = open_graph_path(root.string(), LoadOptions{});
    EXPECT_TRUE(opened.has_value());
    if (!opened) return nullptr;
    graph = *opened;
    if (docs.index) {
      const std::string payload = fixtures::vector_index_payload({*docs.index});
      EXPECT_EQ(load_vector_index_section(fixtures::byte_span(payload), graph->embedding_stores),
                1u);
    }
    return graph;
  }
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < doc_count; ++i) {
    const std::string title = "d" + std::to_string(i);
    g.nodes.push_back(fixtures::ContainerNode{
        Value::string(title), Value::string(title), "Doc", {{"rank", Value::int64(i)}}});
  }
  for (std::uint32_t i = 0; i < docs.notes; ++i) {
    const std::string title = "note" + std::to_string(i);
    g.nodes.push_back(
        fixtures::ContainerNode{Value::string(title), Value::string(title), "Note", {}});
  }
  g.embeddings = fixtures::embeddings_payload({store_fixture(docs)});
  if (docs.index) g.vector_index = fixtures::vector_index_payload({*docs.index});
  LoadOptions options;
  options.storage_mode = backend == Backend::Mapped ? StorageMode::Mapped : StorageMode::Memory;
  auto opened = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), options);
  EXPECT_TRUE(opened.has_value());
  if (!opened) return nullptr;
  if (docs.index) {
    EXPECT_TRUE(opened->get()->embedding_stores.at({"Doc", "emb"}).index);
  }
  return *opened;
}

}  // namespace tarnel::engine::cypher::vector_test
