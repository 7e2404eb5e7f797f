/*
 * Runs Cypher queries over one small graph and compares the result text with expected strings,
 * covering the functions that read nodes, relationships and paths. The graph is described in
 * memory, written to container bytes and opened from them, so the queries see what the loader
 * produced. Most tests hand a table of cases to the fixture's shared checker. The last test
 * instead builds a result row by hand and evaluates bare expressions against it, because a MATCH
 * binds existing elements.
 */
#include "engine/graph/cypher/exec/functions/graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace graph_tests {
namespace {

using fixtures::ContainerEdge;
using fixtures::ContainerNode;

// Node 0: Ann, a Person with the secondary label Employee, id 'A-7' and properties b and a.
// Node 1: Bob, a Person. Node 2: Loop, whose only edge is a self-loop. Node 3: a City alone.
// Node 42: Far, an Outpost linked to the City by edge 42. Slots 4 to 41 and edges 3 to 41 are
// vacant. Edges: 0 Ann -KNOWS {since, weight}-> Bob, 1 Bob -LIKES-> Ann, 2 Loop -SELF-> Loop.
std::shared_ptr<DirGraph> people_graph() {
  fixtures::ContainerDescription g;
  // The index in this vector is the node's slot number, so the vector must reach 43 entries before
  // slot 42 can be assigned. Entries left untouched become the vacant slots.
  g.nodes.resize(43);
  // The id 'A-7' shares nothing with slot number 0, so a test can tell id(n) from elementId(n).
  // The properties are listed b before a, while keys(n) is expected in alphabetical order.
  g.nodes[0] = ContainerNode{Value::string("A-7"),
                             Value::string("Ann"),
                             "Person",
                             {{"b", Value::int64(2)}, {"a", Value::int64(1)}}};
  g.nodes[1] = ContainerNode{Value::string("B-1"), Value::string("Bob"), "Person", {}};
  g.nodes[2] = ContainerNode{Value::string("L-1"), Value::string("Loop"), "Ring", {}};
  g.nodes[3] = ContainerNode{Value::string("C-1"), Value::string("Rome"), "City", {}};
  g.nodes[42] = ContainerNode{Value::string("O-1"), Value::string("Far"), "Outpost", {}};
  g.edges.resize(43);
  // Edge 0 leaves Ann and edge 1 returns to her, which gives Ann and Bob one outgoing and one
  // incoming edge each.
  g.edges[0] = ContainerEdge{
      0, 1, "KNOWS", {{"weight", Value::float64(0.5)}, {"since", Value::int64(2020)}}};
  g.edges[1] = ContainerEdge{1, 0, "LIKES", {}};
  g.edges[2] = ContainerEdge{2, 2, "SELF", {}};
  // Runs from Far to Rome, so Rome has in-degree 1 and out-degree 0. Its index 42 is what id(r)
  // and elementId(r) must report, although the graph holds four edges.
  g.edges[42] = ContainerEdge{42, 3, "NEAR", {}};
  g.secondary_labels = fixtures::secondary_labels_payload({{"Employee", {0}}});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // EXPECT is used because ASSERT macros return without a value and so do not compile in a
  // function that returns a pointer.
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

struct Case {
  const char* query;
  std::string expected;  // the rows' cells in display text, or the error
};

// GoogleTest constructs a new fixture object for each test, so the graph is loaded again per test
// and no test depends on another's order.
class GraphFunctions : public ::testing::Test {
 protected:
  void expect_all(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      // Adds the query to the message of a failing comparison. EXPECT_EQ then lets the loop go on
      // to the remaining cases.
      SCOPED_TRACE(c.query);
      EXPECT_EQ(query_test::query_cells(*graph_, c.query), c.expected);
    }
  }

  std::shared_ptr<DirGraph> graph_ = people_graph();
};

// For a node, id gives the stored id property and elementId gives the slot as text: Far yields
// "O-1" and "42". For a relationship both come from the edge index, as the number 42 and the text
// "42". Both still work on elements that went through collect and UNWIND. Values that are no
// element, and id() without an argument, give NULL instead of an error.
TEST_F(GraphFunctions, IdentityOfNodesAndRelationships) {
  expect_all({
      {"MATCH (n {title: 'Ann'}) RETURN id(n)", "\"A-7\""},
      {"MATCH ()-[r:LIKES]->() RETURN id(r)", "1"},
      {"RETURN id() AS v", "NULL"},
      {"RETURN id(5) AS v", "NULL"},
      {"MATCH (n {title: 'Far'}) RETURN elementId(n)", "\"42\""},
      {"MATCH ()-[r:NEAR]->() RETURN elementId(r)", "\"42\""},
      {"MATCH ()-[r:NEAR]->() WITH collect(r) AS rs UNWIND rs AS x RETURN elementId(x), id(x)",
       "\"42\" | 42"},
      {"MATCH (n {title: 'Far'}) WITH collect(n) AS ns UNWIND ns AS m RETURN elementId(m), id(m)",
       "\"42\" | \"O-1\""},
      {"MATCH ()-[r:NEAR]->() RETURN elementId(startNode(r)), id(endNode(r))", "\"42\" | \"C-1\""},
      {"RETURN elementId('x') AS v", "NULL"},
  });
}

// type and startNode need a variable bound as an edge. After collect and UNWIND, x is a plain
// value, so both give NULL, whereas elementId(x) and id(x) in the identity test still answer.
TEST_F(GraphFunctions, TypeAndEndpointsReadBoundEdgesOnly) {
  expect_all({
      {"MATCH ()-[r:KNOWS]->() RETURN type(r)", "\"KNOWS\""},
      {"MATCH ()-[r:KNOWS]->() WITH collect(r) AS rs UNWIND rs AS x RETURN type(x)", "NULL"},
      {"MATCH ()-[r:KNOWS]->() WITH collect(r) AS rs UNWIND rs AS x RETURN startNode(x)", "NULL"},
      {"MATCH ()-[r:LIKES]->() RETURN elementId(startNode(r)), elementId(end_node(r))",
       "\"1\" | \"0\""},
      {"MATCH (n {title: 'Ann'}) RETURN type(n), startNode(n)", "NULL | NULL"},
  });
}

// labels puts the primary label before the secondary ones. keys sorts its names and includes the
// built-in ones: id, title and type for a node, type for a relationship. keys accepts a map, but
// labels and properties give NULL for one. properties checks its argument count and fails on zero
// or two arguments.
TEST_F(GraphFunctions, LabelsKeysAndProperties) {
  expect_all({
      {"MATCH (n {title: 'Ann'}) RETURN labels(n), labels(n)[0]",
       "[\"Person\", \"Employee\"] | \"Person\""},
      {"MATCH (n {title: 'Bob'}) RETURN labels(n)", "[\"Person\"]"},
      {"MATCH (n {title: 'Ann'}) WITH collect(n) AS ns UNWIND ns AS m RETURN labels(m)",
       "[\"Person\", \"Employee\"]"},
      {"RETURN labels({a: 1}) AS v", "NULL"},
      {"MATCH (n {title: 'Ann'}) RETURN keys(n)", "[\"a\", \"b\", \"id\", \"title\", \"type\"]"},
      {"MATCH ()-[r:KNOWS]->() RETURN keys(r)", "[\"since\", \"type\", \"weight\"]"},
      {"RETURN keys({b: 1, a: 2}) AS v", "[\"a\", \"b\"]"},
      {"RETURN keys('ab') AS v", "NULL"},
      {"MATCH ()-[r:KNOWS]->() RETURN properties(r).type, properties(r).since, "
       "properties(r).weight",
       "\"KNOWS\" | 2020 | 0.50"},
      {"MATCH (n {title: 'Ann'}) RETURN properties(n).a, properties(n).title", "1 | \"Ann\""},
      {"MATCH (n {title: 'Ann'}) WITH collect(n) AS ns UNWIND ns AS m RETURN properties(m).b", "2"},
      {"RETURN properties({a: 1}) AS v", "NULL"},
      {"MATCH (a {title: 'Ann'}), (b {title: 'Bob'}) RETURN properties(a, b)",
       "error: properties() requires 1 argument: a node or relationship"},
      {"RETURN properties() AS v",
       "error: properties() requires 1 argument: a node or relationship"},
  });
}

// One KNOWS step gives a path of two nodes and one relationship. Inside a list comprehension x is
// a list element and not a bound edge, so type(x) is NULL while x.since still reads 2020.
TEST_F(GraphFunctions, PathMembers) {
  expect_all({
      {"MATCH p = (a {title: 'Ann'})-[:KNOWS]->(b) RETURN size(nodes(p)), size(rels(p)), "
       "[x IN nodes(p) | x.title], [x IN relationships(p) | type(x)]",
       "2 | 1 | [\"Ann\", \"Bob\"] | [NULL]"},
      {"MATCH p = (a {title: 'Ann'})-[:KNOWS]->(b) RETURN [x IN rels(p) | x.since]", "[2020]"},
      {"MATCH (a {title: 'Ann'}) RETURN nodes(a), rels(a)", "NULL | NULL"},
  });
}

// degree is the sum of both directions: the self-loop appears once as outgoing and once as
// incoming, so Loop has 1 + 1 = 2. Nodes reached through startNode, endNode or UNWIND count the
// same way. A map carrying a node's id is not a node and gives NULL. ORDER BY before collect fixes
// the order of the Ann and Bob rows.
TEST_F(GraphFunctions, DegreesCountBothListsAndSelfLoopsTwice) {
  expect_all({
      {"MATCH (n {title: 'Loop'}) RETURN degree(n), inDegree(n), outDegree(n)", "2 | 1 | 1"},
      {"MATCH (n {title: 'Ann'}) RETURN degree(n), indegree(n), outdegree(n)", "2 | 1 | 1"},
      {"MATCH (n {title: 'Rome'}) RETURN degree(n), outDegree(n)", "1 | 0"},
      {"MATCH ()-[r:NEAR]->() RETURN degree(startNode(r)), inDegree(endNode(r))", "1 | 1"},
      {"MATCH (n:Person) WITH n ORDER BY n.title WITH collect(n) AS ns UNWIND ns AS m "
       "RETURN m.title, degree(m)",
       "\"Ann\" | 2 | \"Bob\" | 2"},
      {"RETURN degree({id: 'A-7'}) AS v", "NULL"},
      {"RETURN degree() AS v", "NULL"},
  });
}

// Direction is ignored: the NEAR edge runs from Far to Rome, yet the length from Rome to Far is 1.
// Unconnected nodes give NULL, and so does a variable that OPTIONAL MATCH left unbound, while an
// argument that is no node variable is an error.
TEST_F(GraphFunctions, ShortestPathLength) {
  expect_all({
      {"MATCH (a {title: 'Ann'}) RETURN shortest_path_length(a, a)", "0"},
      {"MATCH (a {title: 'Ann'}), (b {title: 'Bob'}) RETURN shortest_path_length(b, a)", "1"},
      {"MATCH (a {title: 'Ann'}), (b {title: 'Far'}) RETURN shortest_path_length(a, b)", "NULL"},
      {"MATCH (a {title: 'Far'}), (b {title: 'Rome'}) RETURN shortest_path_length(b, a)", "1"},
      {"MATCH (a {title: 'Ann'}) OPTIONAL MATCH (a)-[:NEAR]->(b) "
       "RETURN shortest_path_length(a, b)",
       "NULL"},
      {"MATCH (a {title: 'Ann'}) RETURN shortest_path_length(a, 'x')",
       "error: shortest_path_length() args must be bound node variables (e.g. MATCH (a),(b) "
       "RETURN shortest_path_length(a, b))"},
      {"MATCH (a {title: 'Ann'}) RETURN shortest_path_length(a)",
       "error: shortest_path_length() requires 2 node-variable args: shortest_path_length(a, b)"},
  });
}

// Bindings a MATCH cannot make: a variable bound to a vacant edge or node slot.
TEST_F(GraphFunctions, RemovedElementsGiveNull) {
  const auto executor = new_cypher_executor(*graph_, QueryParams{}, Deadline::none());
  ResultRow row;
  // The third number is the edge slot, which is why elementId(r) expects "5". Slot 5 lies in the
  // vacant range 3 to 41.
  bindings_insert_edge(row.edge_bindings, "r", EdgeBinding{0, 1, 5});
  bindings_insert_node(row.node_bindings, "n", 7);
  // Expected texts here are typed debug strings, unlike the display text used by the other tests.
  // For the vacant node, labels and keys give an empty list where degree and id give Null; for the
  // vacant edge, keys gives Null.
  const std::vector<Case> cases{
      {"startNode(r)", "Null"}, {"endNode(r)", "Null"},    {"type(r)", "Null"},
      {"keys(r)", "Null"},      {"properties(r)", "Null"}, {"elementId(r)", "String(\"5\")"},
      {"degree(n)", "Null"},    {"labels(n)", "List([])"}, {"keys(n)", "List([])"},
      {"id(n)", "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const EvalResult result =
        evaluate_expression(*executor, query_test::parse_expression(c.query), row);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(debug_string(*result), c.expected);
  }
}

}  // namespace
}  // namespace graph_tests
}  // namespace tarnel::engine::cypher
