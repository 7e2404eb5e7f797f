#pragma once
// A small graph with embedding stores, for the tests of vector_score and its WHERE test.
//
// Docs a, b, c (nodes 0 to 2): the store emb holds [1, 0] for a and [0.6, 0.8] for b, none for
// c; summary_emb holds [0, 1] for a. Node 3 is a Note without stores; a LINKS edge joins a to b.

#include <gtest/gtest.h>

#include <memory>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::query_test {

inline std::shared_ptr<DirGraph> docs_graph() {
  fixtures::ContainerDescription g;
  for (const char* title : {"a", "b", "c"}) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::string(title), Value::string(title), "Doc", {}});
  }
  g.nodes.push_back(fixtures::ContainerNode{Value::string("n"), Value::string("n"), "Note", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "LINKS", {}});
  g.embeddings = fixtures::embeddings_payload({
      {"Doc", "emb", 2, {1.0f, 0.0f, 0.6f, 0.8f}, {0, 1}},
      {"Doc", "summary_emb", 2, {0.0f, 1.0f}, {0}},
  });
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

}  // namespace tarnel::engine::cypher::query_test
