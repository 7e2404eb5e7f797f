// CALL cluster through the read entry: spatial DBSCAN and k-means over configured locations and
// geometries, numeric features, the checks and their order, and the rows it leaves.

#include "engine/graph/cypher/procedures/cluster_procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/procedures/call_clause.h"
#include "tests/engine/graph/cypher/exec/where/spatial_test_graph.h"

namespace tarnel::engine::cypher {
namespace cluster_procedure_tests {
namespace {

using fused_test::TestNode;
using spatial_test::Case;
using spatial_test::run;

// The lat and lon properties become a location only through the City configuration set in
// cluster_graph.
TestNode city(const char* title, double lat, double lon) {
  return {"City",
          Value::int64(0),
          Value::string(title),
          {{"lat", Value::float64(lat)}, {"lon", Value::float64(lon)}}};
}
// Age and income are taken as Values so that each person can mix types and show which of them
// count as numbers.
TestNode person(const char* title, Value age, Value income) {
  return {"Person", Value::int64(0), Value::string(title), {{"age", age}, {"income", income}}};
}

std::unique_ptr<DirGraph> cluster_graph(scan_test::Backend backend,
                                        const fixtures::FixtureDir& dir) {
  // A and B lie 0.001 degrees apart, about 111 metres, and C and D nearly the same, so an eps of
  // 500 metres joins each pair while E has no neighbour. P3 has a text as age and P4 has no
  // income, which leaves P1 and P2 as the only persons usable for both features. T1 and T2 are the
  // same place written in two ways: the WKT point gives the longitude first, so POINT(1 5.5) is
  // latitude 5.5 and longitude 1.
  std::vector<TestNode> nodes{
      city("A", 0, 0),
      city("B", 0, 0.001),
      city("C", 10, 10),
      city("D", 10, 10.001),
      city("E", 50, 50),
      person("P1", Value::int64(30), Value::int64(100)),
      person("P2", Value::float64(31), Value::int64(110)),
      person("P3", Value::string("42"), Value::int64(50)),
      person("P4", Value::unique_id(80), Value::null()),
      {"Town",
       Value::int64(0),
       Value::string("T1"),
       {{"latitude", Value::string("5.5")}, {"longitude", Value::int64(1)}}},
      {"Town", Value::int64(0), Value::string("T2"), {{"wkt", Value::string("POINT(1 5.5)")}}},
      {"Town",
       Value::int64(0),
       Value::string("T3"),
       {{"latitude", Value::unique_id(5)}, {"longitude", Value::int64(1)}}},
  };
  auto graph = fused_test::make_node_graph(backend, dir, nodes);
  records::SpatialConfig city_config;
  city_config.location = records::TextPair{"lat", "lon"};
  records::SpatialConfig town_config;
  // Only the geometry is configured for Town. T1 has no wkt and is still expected in a cluster, so
  // its latitude and longitude are found by their property names.
  town_config.geometry = "wkt";
  graph->declarations.spatial_configs["City"] = city_config;
  graph->declarations.spatial_configs["Town"] = town_config;
  return graph;
}

TEST(ClusterProcedure, GroupsTheBoundNodes) {
  // A point does not count as its own neighbour: E alone is noise with min_points 1 but forms
  // cluster 0 with min_points 0. P1 (30, 100) and P2 (31, 110) are about 10.05 apart, so they join
  // at eps 15 and are noise at eps 1.5. Normalising brings them within 1.5, as scaling each
  // feature to the range 0 to 1 gives about 1.41. The k-means case compares group sizes, so it
  // does not depend on how the clusters are numbered.
  const std::vector<Case> cases{
      {"geographic DBSCAN with eps in metres",
       "MATCH (c:City) CALL cluster({method: 'dbscan', eps: 500, min_points: 1}) YIELD node, "
       "cluster RETURN node.title, cluster",
       "\"A\" | 0; \"B\" | 0; \"C\" | 1; \"D\" | 1; \"E\" | -1"},
      {"every node noise",
       "MATCH (c:City) CALL cluster({eps: 500, min_points: 10}) YIELD node, cluster RETURN "
       "node.title, cluster",
       "\"A\" | -1; \"B\" | -1; \"C\" | -1; \"D\" | -1; \"E\" | -1"},
      {"k-means in any letter case",
       "MATCH (c:City) CALL cluster({method: 'KMeans', k: 2}) YIELD node, cluster WITH cluster, "
       "collect(node.title) AS members RETURN size(members) AS n ORDER BY n",
       "1; 4"},
      {"a numeric text and a UniqueId count as coordinates, the geometry's centroid too",
       "MATCH (t:Town) CALL cluster({eps: 1, min_points: 1}) YIELD node, cluster RETURN "
       "node.title, cluster",
       "\"T1\" | 0; \"T2\" | 0"},
      {"numeric features: texts do not count",
       "MATCH (p:Person) CALL cluster({properties: ['age'], method: 'kmeans', k: 1}) YIELD node "
       "RETURN node.title",
       "\"P1\"; \"P2\"; \"P4\""},
      {"numeric DBSCAN on a list-shaped text",
       "MATCH (p:Person) CALL cluster({properties: \"['age', 'income']\", eps: 15, min_points: "
       "1}) YIELD node, cluster RETURN node.title, cluster",
       "\"P1\" | 0; \"P2\" | 0"},
      {"normalised features",
       "MATCH (p:Person) CALL cluster({properties: ['age', 'income'], normalize: true, eps: 1.5, "
       "min_points: 1}) YIELD node, cluster RETURN node.title, cluster",
       "\"P1\" | 0; \"P2\" | 0"},
      {"the same without normalising",
       "MATCH (p:Person) CALL cluster({properties: ['age', 'income'], eps: 1.5, min_points: 1}) "
       "YIELD node, cluster RETURN node.title, cluster",
       "\"P1\" | -1; \"P2\" | -1"},
      {"a node bound twice is clustered once",
       "MATCH (a:City {title: 'A'}), (b:City {title: 'A'}) UNWIND [1, 2] AS x CALL "
       "cluster({min_points: 0}) YIELD node, cluster RETURN node.title, cluster",
       "\"A\" | 0"},
      {"renamed columns",
       "MATCH (c:City {title: 'E'}) CALL cluster({min_points: 0}) YIELD node AS n, cluster AS g "
       "RETURN n.title, g",
       "\"E\" | 0"},
  };
  for (const auto backend : spatial_test::kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // Declared before the graph, so it is destroyed after it. Each backend gets a fresh directory.
    fixtures::FixtureDir dir;
    const auto graph = cluster_graph(backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The whole result is compared as one text, with rows separated by semicolons and columns by
      // bars, so row order matters too.
      EXPECT_EQ(run(*graph, c.query), c.expected);
    }
  }
}

TEST(ClusterProcedure, RefusesWhatItCannotCluster) {
  // The first case breaks two rules at once, no bound node and an unknown method, and the error
  // about MATCH shows that this check runs first. 'OPTICS' comes back as 'optics' because the
  // method name is lowercased before it is looked up. The plain text 'age' is not read as a list,
  // so the call goes on to spatial clustering and fails there, since Person has no spatial data.
  const std::vector<Case> cases{
      {"no incoming node",
       "UNWIND [1] AS x CALL cluster({method: 'optics'}) YIELD node RETURN node",
       "error: cluster() requires a preceding MATCH clause that binds nodes"},
      {"no incoming row", "MATCH (c:Nowhere) CALL cluster({}) YIELD node RETURN node",
       "error: cluster() requires a preceding MATCH clause that binds nodes"},
      {"an unknown method",
       "MATCH (c:City) CALL cluster({method: 'OPTICS'}) YIELD node RETURN node",
       "error: Unknown clustering method 'optics'. Available: dbscan, kmeans"},
      {"no numeric node",
       "MATCH (c:City) CALL cluster({properties: ['age', 'income']}) YIELD node RETURN node",
       "error: No nodes have all required numeric properties: [\"age\", \"income\"]"},
      {"a plain text is no property list",
       "MATCH (p:Person) CALL cluster({properties: 'age'}) YIELD node RETURN node",
       "error: No nodes have spatial data. Either configure spatial fields with "
       "set_spatial_config() or provide explicit 'properties' parameter."},
      {"the MATCH variables are gone",
       "MATCH (c:City) CALL cluster({min_points: 0}) YIELD node RETURN c.title",
       "NULL; NULL; NULL; NULL; NULL"},
  };
  fixtures::FixtureDir dir;
  // One backend is enough for this table; the grouping test above covers the others.
  const auto graph = cluster_graph(scan_test::Backend::Memory, dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
  // Without YIELD the call yields both of its columns.
  const auto items = validate_call_procedure("cluster", "cluster", {});
  ASSERT_TRUE(items.has_value());
  // The size must be right before the two items are read by index.
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].name, "node");
  EXPECT_EQ((*items)[1].name, "cluster");
}

}  // namespace
}  // namespace cluster_procedure_tests
}  // namespace tarnel::engine::cypher
