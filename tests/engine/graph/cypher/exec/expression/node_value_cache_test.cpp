/*
 * Checks how path values share node property maps, from two sides: queries run against small
 * in-memory graphs, and direct calls to NodeValueCache. Two builders describe a graph, write it to
 * container bytes and open it again, so the queries read a loaded graph. The dense graph serves
 * the handle-sharing and allocation tests, where many paths meet at few nodes. The small one
 * serves a table of queries whose full JSON answers are compared as text. Query tests go through
 * one helper that chooses sequential or parallel execution.
 */
#include "engine/graph/cypher/exec/expression/node_value_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/allocation_probe.h"
#include "tests/fixtures/process_memory.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace node_value_cache_tests {
namespace {

constexpr std::uint32_t kNodes = 12;
constexpr std::uint32_t kParallelEdges = 8;  // per ordered pair of distinct nodes
// One directed hop matches each edge once, so this is also the edge count: 12 * 11 * 8 = 1056.
// Those paths hold 2112 node entries for just 12 distinct nodes, which makes a map built per entry
// stand out from one that is shared.
constexpr std::size_t kPaths = kNodes * (kNodes - 1) * kParallelEdges;

// Nodes P 0..11, each with eight properties, most of them texts too long to be held inline; from
// every node kParallelEdges edges to every other node, each with a property of its own.
std::shared_ptr<DirGraph> dense_graph() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    const std::string n = std::to_string(i);
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i),
        Value::string("node number " + n),
        "P",
        {{"name", Value::string("n" + n)},
         {"version", Value::string("1.2.3-" + n + "+the-build-of-the-package-number-" + n)},
         {"section", Value::string("a section named after node number " + n)},
         {"maintainer", Value::string("Someone Maintaining <node-" + n + "@example.org>")},
         {"homepage", Value::string("https://example.org/packages/node-number-" + n)},
         {"summary", Value::string("the summary line of the package of node number " + n)},
         {"size", Value::int64(1000 + i)},
         {"tags", Value::list({Value::string("tag-" + n), Value::int64(i)})}}});
  }
  // Skipping a == b leaves no self-loops, so the two nodes of a one-hop path differ. Each node has
  // 88 edges out and 88 in, and so appears in 176 of the one-hop paths.
  for (std::uint32_t a = 0; a < kNodes; ++a) {
    for (std::uint32_t b = 0; b < kNodes; ++b) {
      if (a == b) continue;
      for (std::uint32_t k = 0; k < kParallelEdges; ++k) {
        g.edges.push_back(fixtures::ContainerEdge{a, b, "DEPENDS_ON", {{"rank", Value::int64(k)}}});
      }
    }
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // ASSERT_TRUE needs a function returning void, so a failed load is recorded here and answered
  // with a null pointer. Callers must check for null before they use the graph.
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// Nodes Q 0..3 with two short properties; from every node two edges to every other node.
std::shared_ptr<DirGraph> small_graph() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    // The id, the title and the type come back from queries as properties beside name and tags, so
    // the expected JSON lists five properties for a node that is given two here.
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i),
        Value::string("t" + n),
        "Q",
        {{"name", Value::string("n" + n)}, {"tags", Value::list({Value::int64(i)})}}});
  }
  // The order of these loops fixes the edge ids that the expected answers spell out. Ids count up
  // from 0 in the order of adding, six for each start node: from node 3, the edges to node 0 take
  // 18 and 19 and those to node 1 take 20 and 21, so 3 to 1 with rank 1 is id 21. Reordering the
  // loops or changing a count means rewriting the expected texts.
  for (std::uint32_t a = 0; a < 4; ++a) {
    for (std::uint32_t b = 0; b < 4; ++b) {
      if (a == b) continue;
      for (std::uint32_t k = 0; k < 2; ++k) {
        g.edges.push_back(fixtures::ContainerEdge{a, b, "R", {{"rank", Value::int64(k)}}});
      }
    }
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// Errors are passed back to the caller, so each test can report the engine's message with the
// failed assertion.
Result<QueryResult, EngineError> run(const DirGraph& graph, const std::string& text,
                                     bool parallel) {
  ExecuteOptions options;
  options.parallel = parallel;
  return execute_read(graph, text, options);
}

// Rows become an array of arrays, with the row order and column order kept. A single row holding
// 24 and 4 gives [[24,4]], and a column that is itself a list adds one more level of brackets.
std::string rows_text(const QueryResult& result) {
  json::Array rows;
  for (const std::vector<Value>& row : result.rows) {
    json::Array items;
    for (const Value& value : row) items.push_back(value_to_json(value));
    rows.push_back(json::Value(std::move(items)));
  }
  return json::to_json_text(json::Value(std::move(rows)));
}

// Every path that holds a node holds the one property map of that node, on one thread or many.
TEST(NodeValueCache, CollectedPathsShareEachNodesMap) {
  const auto graph = dense_graph();
  ASSERT_NE(graph, nullptr);
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "sequential");
    const auto result = run(*graph, "MATCH p = ()-[r]->() RETURN collect(p) AS paths", parallel);
    ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
    // Checked before rows[0][0] is read, since indexing an empty result would be undefined. The
    // list taken next is a reference into the result, which has to stay alive through the loops.
    ASSERT_EQ(result->rows.size(), 1u);
    const std::vector<Value>& paths = result->rows[0][0].as_list();
    ASSERT_EQ(paths.size(), kPaths);
    // Declared inside the mode loop, so handles are compared within one run and not between the
    // sequential and the parallel one.
    std::map<std::uint32_t, PropMap> first_map;
    for (const Value& path : paths) {
      for (const NodeValue& node : path.as_path().nodes) {
        // Without this, paths whose nodes had lost their properties could still pass the handle
        // comparison below.
        ASSERT_FALSE(node.properties.empty());
        // The first sight of an id stores its map and sets first. Later sights leave the stored
        // entry alone and are compared with it by handle, because equal contents would not show
        // that the map is shared.
        const auto [it, first] = first_map.try_emplace(node.id, node.properties);
        EXPECT_TRUE(first || it->second.same_handle(node.properties)) << "node " << node.id;
      }
    }
    // Shows that the loop met all twelve nodes, so the handle checks covered the whole graph.
    EXPECT_EQ(first_map.size(), kNodes);
  }
}

// Collecting the paths builds under 2 KB a path (rows, paths, relationships) beside each node's map
// made once; a map built for every node of every path took nearly 12 KB a path.
TEST(NodeValueCache, CollectingPathsBuildsEachNodeOnce) {
  if (!fixtures::library_allocator()) GTEST_SKIP() << "measures the C library's allocator";
  const auto graph = dense_graph();
  ASSERT_NE(graph, nullptr);
  // Lies between the two costs given above, with room for small changes in allocation. Over 1056
  // paths the limit comes to 3,168,000 bytes.
  constexpr std::size_t kBytesPerPath = 3'000;
  std::size_t allocated = 0;
  {
    // Starts after the graph is built, so loading it is not counted. The query returns just the
    // size of the collected list, but the paths still have to be collected to get it.
    const fixtures::AllocatedBytes probe;
    const auto result = run(*graph, "MATCH p = ()-[r]->() RETURN size(collect(p))", false);
    // Read straight after the query, before the assertions can do allocations of their own.
    allocated = probe.bytes();
    ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0][0].as_int64(), static_cast<std::int64_t>(kPaths));
  }
  EXPECT_LT(allocated, kPaths * kBytesPerPath) << allocated / kPaths << " bytes a path";
}

// The cache stops storing once its maps pass the bound, and answers the same either way.
TEST(NodeValueCache, StoresUpToItsBound) {
  NodeValueCache cache;
  NodeValue first;
  first.id = 7;
  first.labels = {"P"};
  first.properties = prop_map_from_pairs({{"name", Value::string("seven")}});
  // The first insert hands back a value with the same map handle it was given, so a caller can go
  // on with the returned value whether or not the node was already stored.
  const NodeValue stored = cache.insert(first);
  EXPECT_TRUE(stored.properties.same_handle(first.properties));
  EXPECT_GT(cache.held_bytes(), 0u);
  ASSERT_TRUE(cache.find(7).has_value());
  EXPECT_TRUE(cache.find(7)->properties.same_handle(first.properties));
  EXPECT_FALSE(cache.find(8).has_value());

  // A second value of a stored node gives back the stored one.
  NodeValue again = first;
  // Same contents but a map built separately, so the handle check can tell the stored value from
  // the one just passed in.
  again.properties = prop_map_from_pairs({{"name", Value::string("seven")}});
  EXPECT_TRUE(cache.insert(again).properties.same_handle(first.properties));

  // A value past the bound is handed back and not kept.
  NodeValueCache full(1'000);
  NodeValue big;
  big.id = 1;
  // The text alone is 1,000 characters, enough to reach the bound in one insert. The value is
  // still kept, because the cache was empty when it came. The bound therefore stops later inserts,
  // and held_bytes may end above it by the size of the last value stored.
  big.properties = prop_map_from_pairs({{"text", Value::string(std::string(1'000, 'x'))}});
  EXPECT_TRUE(full.insert(big).properties.same_handle(big.properties));
  EXPECT_TRUE(full.find(1).has_value());
  EXPECT_GE(full.held_bytes(), 1'000u);
  NodeValue late;
  late.id = 2;
  late.properties = prop_map_from_pairs({{"name", Value::string("two")}});
  // The caller gets its own map back although nothing was stored, so a refused insert is no error
  // and shows up just as a later find that comes back empty.
  EXPECT_TRUE(full.insert(late).properties.same_handle(late.properties));
  EXPECT_FALSE(full.find(2).has_value());
}

// What queries over paths answer, as the rows' JSON: the same whether a node's value is built
// for the path or shared with the run's other holders of the node.
struct AnswerCase {
  const char* name;
  const char* query;
  // Compared as exact text, so the key order inside objects and the order of collected items count
  // as well as the values.
  const char* expected;
};

// Some counts follow from the 24 edges, two for each ordered pair. From n2 to n3 there are 2 paths
// of one hop and 2 * 2 * 2 = 8 through n0 or n1, which gives 10. The two paths from n0 to n1 have
// the same nodes but different edges, so they compare unequal. Counting distinct first nodes gives
// 4, one per node. The last case also fixes the order of collect: edges 11, 9, 7.
const AnswerCase kAnswerCases[] = {
    {"nodes of a path", "MATCH p = ({name: 'n0'})-[{rank: 0}]->({name: 'n1'}) RETURN nodes(p)",
     "[[[{\"id\":0,\"labels\":[\"Q\"],\"properties\":{\"id\":0,\"name\":\"n0\",\"tags\":[0],"
     "\"title\":\"t0\",\"type\":\"Q\"}},{\"id\":1,\"labels\":[\"Q\"],\"properties\":{\"id\":1,"
     "\"name\":\"n1\",\"tags\":[1],\"title\":\"t1\",\"type\":\"Q\"}}]]]"},
    {"relationships of a path",
     "MATCH p = ({name: 'n0'})-[{rank: 1}]->({name: 'n2'}) RETURN relationships(p)",
     "[[[{\"end\":2,\"id\":3,\"properties\":{\"rank\":1},\"start\":0,\"type\":\"R\"}]]]"},
    {"a path in a row beside its elements",
     "MATCH p = (a {name: 'n3'})-[r {rank: 1}]->(b {name: 'n1'}) RETURN p, a, r, b",
     "[[{\"nodes\":[{\"id\":3,\"labels\":[\"Q\"],\"properties\":{\"id\":3,\"name\":\"n3\",\"tags\":"
     "[3],\"title\":\"t3\",\"type\":\"Q\"}},{\"id\":1,\"labels\":[\"Q\"],\"properties\":{\"id\":1,"
     "\"name\":\"n1\",\"tags\":[1],\"title\":\"t1\",\"type\":\"Q\"}}],\"relationships\":[{\"end\":"
     "1,\"id\":21,\"properties\":{\"rank\":1},\"start\":3,\"type\":\"R\"}]},{\"id\":3,\"labels\":["
     "\"Q\"],\"properties\":{\"id\":3,\"name\":\"n3\",\"tags\":[3],\"title\":\"t3\",\"type\":\"Q\"}"
     "},{\"end\":1,\"id\":21,\"properties\":{\"rank\":1},\"start\":3,\"type\":\"R\"},{\"id\":1,"
     "\"labels\":[\"Q\"],\"properties\":{\"id\":1,\"name\":\"n1\",\"tags\":[1],\"title\":\"t1\","
     "\"type\":\"Q\"}}]]"},
    {"properties of the nodes of a path",
     "MATCH p = ({name: 'n2'})-[{rank: 0}]->(b {name: 'n3'}) "
     "RETURN properties(nodes(p)[0]), properties(b), [n IN nodes(p) | n.tags]",
     "[[{\"id\":2,\"name\":\"n2\",\"tags\":[2],\"title\":\"t2\",\"type\":\"Q\"},{\"id\":3,\"name\":"
     "\"n3\",\"tags\":[3],\"title\":\"t3\",\"type\":\"Q\"},[[2],[3]]]]"},
    {"labels and ids of the nodes of a path",
     "MATCH p = (a {name: 'n1'})-[r {rank: 0}]->({name: 'n0'}) "
     "RETURN [n IN nodes(p) | labels(n)], [n IN nodes(p) | id(n)], startNode(r) = a",
     "[[[[\"Q\"],[\"Q\"]],[1,0],true]]"},
    {"a path's nodes equal its node variables",
     "MATCH p = (a)-[r]->(b) "
     "RETURN count(*), sum(CASE WHEN nodes(p)[0] = a AND nodes(p)[1] = b THEN 1 ELSE 0 END)",
     "[[24,24]]"},
    {"equality of paths",
     "MATCH p = ({name: 'n0'})-[]->({name: 'n1'}) WITH collect(p) AS ps "
     "RETURN ps[0] = ps[0], ps[0] = ps[1], size(ps)",
     "[[true,false,2]]"},
    {"distinct paths and distinct path nodes",
     "MATCH p = ()-[r]->() RETURN count(DISTINCT p), count(DISTINCT nodes(p)[0])", "[[24,4]]"},
    {"paths of two hops",
     "MATCH p = ({name: 'n3'})-[{rank: 1}]->({name: 'n0'})-[{rank: 0}]->({name: 'n1'}) "
     "RETURN length(p), [n IN nodes(p) | n.name], [x IN relationships(p) | x.rank]",
     "[[2,[\"n3\",\"n0\",\"n1\"],[1,0]]]"},
    {"variable-length paths",
     "MATCH p = ({name: 'n2'})-[*1..2]->({name: 'n3'}) "
     "RETURN count(p), min(length(p)), max(size(nodes(p)))",
     "[[10,1,3]]"},
    {"node values grouped and collected",
     "MATCH (a)-[r]->(b {name: 'n0'}) WITH b, collect(DISTINCT a.name) AS names "
     "RETURN b, size(names), properties(b).tags",
     "[[{\"id\":0,\"labels\":[\"Q\"],\"properties\":{\"id\":0,\"name\":\"n0\",\"tags\":[0],"
     "\"title\":\"t0\",\"type\":\"Q\"}},3,[0]]]"},
    {"collected paths in a row", "MATCH p = ({name: 'n1'})-[{rank: 1}]->() RETURN collect(p)",
     "[[[{\"nodes\":[{\"id\":1,\"labels\":[\"Q\"],\"properties\":{\"id\":1,\"name\":\"n1\","
     "\"tags\":[1],\"title\":\"t1\",\"type\":\"Q\"}},{\"id\":3,\"labels\":[\"Q\"],\"properties\":{"
     "\"id\":3,\"name\":\"n3\",\"tags\":[3],\"title\":\"t3\",\"type\":\"Q\"}}],\"relationships\":[{"
     "\"end\":3,\"id\":11,\"properties\":{\"rank\":1},\"start\":1,\"type\":\"R\"}]},{\"nodes\":[{"
     "\"id\":1,\"labels\":[\"Q\"],\"properties\":{\"id\":1,\"name\":\"n1\",\"tags\":[1],\"title\":"
     "\"t1\",\"type\":\"Q\"}},{\"id\":2,\"labels\":[\"Q\"],\"properties\":{\"id\":2,\"name\":"
     "\"n2\",\"tags\":[2],\"title\":\"t2\",\"type\":\"Q\"}}],\"relationships\":[{\"end\":2,\"id\":"
     "9,\"properties\":{\"rank\":1},\"start\":1,\"type\":\"R\"}]},{\"nodes\":[{\"id\":1,\"labels\":"
     "[\"Q\"],\"properties\":{\"id\":1,\"name\":\"n1\",\"tags\":[1],\"title\":\"t1\",\"type\":"
     "\"Q\"}},{\"id\":0,\"labels\":[\"Q\"],\"properties\":{\"id\":0,\"name\":\"n0\",\"tags\":[0],"
     "\"title\":\"t0\",\"type\":\"Q\"}}],\"relationships\":[{\"end\":0,\"id\":7,\"properties\":{"
     "\"rank\":1},\"start\":1,\"type\":\"R\"}]}]]]"},
};

TEST(NodeValueCache, PathAnswersStayTheSame) {
  const auto graph = small_graph();
  ASSERT_NE(graph, nullptr);
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.name);
    // Both modes are held to the same text, so a parallel run must also collect paths in the
    // sequential order.
    for (const bool parallel : {false, true}) {
      SCOPED_TRACE(parallel ? "parallel" : "sequential");
      const auto result = run(*graph, c.query, parallel);
      // A failure here ends the whole test, so the cases after it are not run, while a wrong
      // answer below is recorded and the loop goes on. The two traces name the case and the mode
      // in either message.
      ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
      EXPECT_EQ(rows_text(*result), c.expected);
    }
  }
}

}  // namespace
}  // namespace node_value_cache_tests
}  // namespace tarnel::engine::cypher
