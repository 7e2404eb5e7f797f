// The outline projection through the read entry: root resolution by id (with and without the id
// indexes), the breadth-first tree and its columns, and the texts of malformed calls.

#include "engine/graph/cypher/procedures/outline_procedure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/id_lookup.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace outline_procedure_tests {
namespace {

using procedure_test::rows_of;
using Texts = std::vector<std::string>;

// Docs 0 (UniqueId 7), 1, 2, 3 (Int64 ids 1-3); Others 4 (the text "7") and 5 (8); Sec 6 (8);
// Dups 7 and 8 (both 9). HAS: 0→1, 0→2, 1→3, 1→2, 3→0, 5→0; OTHER: 0→5.
std::shared_ptr<DirGraph> outline_graph() {
  // Nodes are numbered by the order they are pushed, and edges and the expected node_token values
  // use those numbers, so inserting a node in the middle shifts all later cases.
  fixtures::ContainerDescription g;
  const auto add = [&g](Value id, const char* type) {
    g.nodes.push_back(fixtures::ContainerNode{std::move(id), Value::string("t"), type, {}});
  };
  add(Value::unique_id(7), "Doc");
  add(Value::int64(1), "Doc");
  add(Value::int64(2), "Doc");
  add(Value::int64(3), "Doc");
  // The text "7" sits beside UniqueId 7 at node 0, so a root lookup that compared ids by their
  // printed form would confuse the two.
  add(Value::string("7"), "Other");
  add(Value::int64(8), "Other");
  // Nodes 5 and 6 share id 8 across two types, which root_type can settle. Nodes 7 and 8 share id
  // 9 within one type, which it cannot, hence two different ambiguity messages.
  add(Value::int64(8), "Sec");
  add(Value::int64(9), "Dup");
  add(Value::int64(9), "Dup");
  const auto edge = [&g](std::uint32_t s, std::uint32_t t, const char* type) {
    g.edges.push_back(fixtures::ContainerEdge{s, t, type, {}});
  };
  edge(0, 1, "HAS");
  edge(0, 2, "HAS");
  edge(1, 3, "HAS");
  // Node 2 is already a direct target of node 0, so this second way in must not produce another
  // row: the expected row for node 2 keeps depth 1 and parent 0.
  edge(1, 2, "HAS");
  // Closes the cycle 0→1→3→0. The walk has to remember visited nodes to end here, and the root
  // keeps depth 0 and a NULL parent.
  edge(3, 0, "HAS");
  // An incoming edge of node 0. Node 5 is missing from the expected trees of root 7, so edges are
  // followed from source to target only; the OTHER edge below checks the filter on edge type.
  edge(5, 0, "HAS");
  edge(0, 5, "OTHER");
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // EXPECT rather than ASSERT, because the fatal macros need a function returning void. A failed
  // load therefore returns null, and each caller checks the pointer before using it.
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// The expected rows are in the form rows_of writes: cells joined by " | ", text cells in quotes,
// and a failed query as a single "error: " entry.
struct Case {
  const char* name;
  std::string query;
  Texts expected;
};

// Shared by the two tests below, so the indexed and unindexed lookups must agree word for word.
// Where a query has no ORDER BY, the expected order is the walk's own: root 3 comes before its
// child 7. The last case uses 4294967303 = 2^32 + 7, whose low 32 bits are 7; narrowing the
// integer before comparing it with a UniqueId would wrongly find node 0.
const Case kRootCases[] = {
    {"max_depth 0: the root only, without a parent",
     "CALL outline({root: 7, edge: 'HAS', max_depth: 0}) YIELD node_token, depth, parent_id, "
     "parent_type, parent_id_type, parent_token, node_type, node_id_type RETURN node_token, "
     "depth, parent_id, parent_type, parent_id_type, parent_token, node_type, node_id_type",
     {"0 | 0 | NULL | NULL | NULL | NULL | \"Doc\" | \"UniqueId\""}},
    {"each node once at its first depth; the cycle back to the root is not followed",
     "CALL outline({root: 7, edge: 'HAS'}) YIELD node_token, depth, parent_token, parent_id, "
     "parent_id_type RETURN node_token, depth, parent_token, parent_id, parent_id_type "
     "ORDER BY node_token",
     {"0 | 0 | NULL | NULL | NULL", "1 | 1 | 0 | 7 | \"UniqueId\"", "2 | 1 | 0 | 7 | \"UniqueId\"",
      "3 | 2 | 1 | 1 | \"Int64\""}},
    {"max_depth 1: the root and its direct targets",
     "CALL outline({root: 7, edge: 'HAS', max_depth: 1}) YIELD node RETURN node.id "
     "ORDER BY node.id",
     {"1", "2", "7"}},
    {"the node binding and a column yielded under an alias",
     "CALL outline({root: 3, edge: 'HAS', root_type: 'Doc', max_depth: 1}) "
     "YIELD node AS n, parent_type AS pt RETURN n.id, pt",
     {"3 | NULL", "7 | \"Doc\""}},
    {"a text root finds the text id only",
     "CALL outline({root: '7', edge: 'HAS'}) YIELD node_token, node_type, node_id_type "
     "RETURN node_token, node_type, node_id_type",
     {"4 | \"Other\" | \"String\""}},
    {"root_type picks one of two types",
     "CALL outline({root: 8, edge: 'HAS', root_type: 'Sec'}) YIELD node_token RETURN node_token",
     {"6"}},
    {"an id in two types",
     "CALL outline({root: 8, edge: 'HAS'}) YIELD node RETURN node",
     {"error: CALL outline: root 8 is ambiguous; pass root_type to select one node"}},
    {"an id twice in one type",
     "CALL outline({root: 9, edge: 'HAS', root_type: 'Dup'}) YIELD node RETURN node",
     {"error: CALL outline: root 9 with root_type 'Dup' is ambiguous"}},
    {"the integer 7 does not find the text 7",
     "CALL outline({root: 7, edge: 'HAS', root_type: 'Other'}) YIELD node RETURN node",
     {"error: CALL outline: no node with id 7 and root_type 'Other'"}},
    {"an unknown root_type",
     "CALL outline({root: 7, edge: 'HAS', root_type: 'X'}) YIELD node RETURN node",
     {"error: CALL outline: no node with id 7 and root_type 'X'"}},
    {"-1 never matches a UniqueId",
     "CALL outline({root: -1, edge: 'HAS'}) YIELD node RETURN node",
     {"error: CALL outline: no node with id -1"}},
    {"2^32 + 7 never matches a UniqueId",
     "CALL outline({root: 4294967303, edge: 'HAS'}) YIELD node RETURN node",
     {"error: CALL outline: no node with id 4294967303"}},
};

TEST(OutlineProcedure, ResolvesTheRootAndWalksTheTree) {
  // Loaded anew, with no lookup_node_by_id call before the queries, unlike the next test.
  const auto graph = outline_graph();
  ASSERT_NE(graph, nullptr);
  for (const Case& c : kRootCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(*graph, c.query), c.expected);
  }
}

// The same answers once every type has a built id index (the Dup index holds one of its two
// nodes, so it does not cover the type and the type is scanned).
TEST(OutlineProcedure, ResolvesTheRootThroughTheIdIndexes) {
  const auto graph = outline_graph();
  ASSERT_NE(graph, nullptr);
  // The lookup is made for its side effect, and its result is dropped. Only Doc holds the integer
  // id 1; for the other three types it finds nothing, yet the index must exist afterwards.
  for (const char* type : {"Doc", "Other", "Sec", "Dup"}) {
    (void)lookup_node_by_id(*graph, type, Value::int64(1));
    // Without this check the cases could pass through the scan alone and say nothing about the
    // indexes.
    ASSERT_TRUE(has_id_index(graph->id_indexes, type)) << type;
  }
  for (const Case& c : kRootCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(*graph, c.query), c.expected);
  }
}

TEST(OutlineProcedure, RefusesMalformedCalls) {
  const auto graph = outline_graph();
  ASSERT_NE(graph, nullptr);
  // A missing edge gets the long text with the syntax example and the accepted parameters, while a
  // missing root gets the short one. max_depth is strict about kind: 2.0 is refused although it
  // has no fraction, and -1 passes the kind check but fails on its sign.
  const Case cases[] = {
      {"edge first",
       "CALL outline({root: 7}) YIELD node RETURN node",
       {"error: CALL outline: missing required parameter 'edge'. Use map syntax \u2014 e.g. CALL "
        "outline({edge: 'X'}). Accepted parameters \u2014 required: [root, edge], optional: "
        "[root_type, max_depth]."}},
      {"then root",
       "CALL outline({edge: 'HAS'}) YIELD node RETURN node",
       {"error: CALL outline: missing required parameter 'root'"}},
      {"root_type must be text",
       "CALL outline({edge: 'HAS', root: 7, root_type: 1}) YIELD node RETURN node",
       {"error: CALL outline: parameter 'root_type' must be a string, got Int64(1)"}},
      {"an integral float is no integer",
       "CALL outline({edge: 'HAS', root: 7, max_depth: 2.0}) YIELD node RETURN node",
       {"error: CALL outline: 'max_depth' must be an integer, got Float64"}},
      {"a negative depth",
       "CALL outline({edge: 'HAS', root: 7, max_depth: -1}) YIELD node RETURN node",
       {"error: CALL outline: 'max_depth' must be non-negative"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows_of(*graph, c.query), c.expected);
  }
}

TEST(OutlineProcedure, DescribesANodeThatIsGoneByItsRole) {
  const auto graph = outline_graph();
  ASSERT_NE(graph, nullptr);
  // The graph has nodes 0 to 8, so 40 names none. The role text passed in becomes the subject of
  // the message.
  auto gone = outline_node_identity(*graph, 40, "parent", true, true);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "CALL outline: parent disappeared during traversal");
  // With the flags true and false the type name is filled in and the id kind stays empty, so
  // callers must test each optional before reading it.
  auto root = outline_node_identity(*graph, 0, "node", true, false);
  ASSERT_TRUE(root.has_value());
  ASSERT_TRUE(root->type_name.has_value());
  EXPECT_EQ(root->type_name->as_string(), "Doc");
  EXPECT_FALSE(root->id_kind.has_value());
}

// Node i has id 100 + i. T: 0→1, 1→2, 0→3 (of another type U), 2→0.
TEST(OutlineProcedure, WalksEveryStorageBackend) {
  match_test::Graph g;
  // Node 3 is the only Q, and the single edge to it is of type U, so a row with id 103 would mean
  // that the edge filter failed.
  for (const char* type : {"P", "P", "P", "Q"}) g.nodes.push_back({type, "n", 0});
  g.edges.push_back({0, 1, "T", {}});
  g.edges.push_back({1, 2, "T", {}});
  g.edges.push_back({0, 3, "U", {}});
  g.edges.push_back({2, 0, "T", {}});
  for (const auto backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Declared before the graph, so it is destroyed after it; the graph never outlives the
    // directory it was made with.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    // No ORDER BY, so the backends must agree on the walk order as well as on the rows. Node 0
    // appears once despite the edge 2→0.
    EXPECT_EQ(rows_of(*graph,
                      "CALL outline({root: 100, edge: 'T'}) YIELD node, depth, parent_id, "
                      "node_type RETURN node.id, depth, parent_id, node_type"),
              (Texts{"100 | 0 | NULL | \"P\"", "101 | 1 | 100 | \"P\"", "102 | 2 | 101 | \"P\""}));
  }
}

}  // namespace
}  // namespace outline_procedure_tests
}  // namespace tarnel::engine::cypher
