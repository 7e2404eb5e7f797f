// The spatial join over graphs of areas and places on each storage backend: strict containment
// (a point on a shared border belongs to neither area), holes, multipolygons, point-only
// containers, location and centroid probes, the remainder predicate, the row budget charged
// before the remainder, and missing types. Plans are built by hand: the MATCH of a parsed query is
// replaced by the join clause, as the optimiser's fusion places it.

#include "engine/graph/cypher/exec/fused/spatial_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/node_geometry.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace spatial_join_tests {
namespace {

using fused_test::TestNode;
using run_test::error_text;
using run_test::parse;
using run_test::result_text;
using scan_test::Backend;

// The WKT goes in as a plain string property and is not checked here, which is how world() can
// hold an area whose text does not parse.
TestNode area(const char* title, const char* wkt) {
  return {"Area", Value::int64(0), Value::string(title), {{"wkt", Value::string(wkt)}}};
}
// The pair is latitude first, while WKT writes x, the longitude, first: {2.0, 15.0} is the point
// (15 2) and lies in "east". Without a pair the node gets neither property, so a join has no
// location to probe with.
TestNode city(const char* title, std::optional<std::pair<double, double>> lat_lon) {
  std::vector<std::pair<std::string, Value>> props;
  if (lat_lon) {
    props = {{"lat", Value::float64(lat_lon->first)}, {"lon", Value::float64(lat_lon->second)}};
  }
  return {"City", Value::int64(0), Value::string(title), props};
}
TestNode parcel(const char* title, const char* wkt) {
  return {"Parcel", Value::int64(0), Value::string(title), {{"wkt", Value::string(wkt)}}};
}
TestNode spot(const char* title, const char* wkt) {
  return {"Spot", Value::int64(0), Value::string(title), {{"wkt", Value::string(wkt)}}};
}

// The order matters, because a node's index is its position in this list: "west" is 0, "multi" is
// 6 and "in the west" is 7, and BindsOnlyTheTwoNodes checks those numbers. Add new nodes at the
// end. The city on the border sits at (10 5), on the edge x = 10 that "west" and "east" share.
std::vector<TestNode> world() {
  return {
      area("west", "POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))"),
      city("on the border", std::pair{5.0, 10.0}),
      area("east", "POLYGON((10 0, 20 0, 20 10, 10 10, 10 0))"),
      area("holed", "POLYGON((30 0, 40 0, 40 10, 30 10, 30 0), (33 3, 37 3, 37 7, 33 7, 33 3))"),
      area("a point", "POINT(5 5)"),
      area("unreadable", "POLYGON((oops"),
      area("multi",
           "MULTIPOLYGON(((50 0, 60 0, 60 10, 50 10, 50 0)), ((70 0, 80 0, 80 10, 70 10, "
           "70 0)))"),
      city("in the west", std::pair{5.0, 5.0}),
      city("in the east", std::pair{2.0, 15.0}),
      city("in the hole", std::pair{5.0, 35.0}),
      city("beside the hole", std::pair{1.0, 31.0}),
      city("nowhere", std::nullopt),
      city("in the second member", std::pair{5.0, 75.0}),
      city("north of all", std::pair{20.0, 5.0}),
      parcel("east block", "POLYGON((14 4, 16 4, 16 6, 14 6, 14 4))"),
      parcel("west line", "LINESTRING(1 1, 3 3)"),
      parcel("multi point", "POINT(55 5)"),
      parcel("empty", "POLYGON EMPTY"),
      spot("spot", "POINT(5 5)"),
  };
}

// Each type gets one kind of spatial config: a WKT geometry for Area, Parcel and Spot, a lat/lon
// pair for City. The config names the properties to read, so the names here must match those the
// node builders above use.
std::unique_ptr<DirGraph> world_graph(Backend backend, const fixtures::FixtureDir& dir) {
  auto graph = fused_test::make_node_graph(backend, dir, world());
  records::SpatialConfig shaped;
  shaped.geometry = "wkt";
  records::SpatialConfig located;
  located.location = records::TextPair{"lat", "lon"};
  graph->declarations.spatial_configs["Area"] = shaped;
  graph->declarations.spatial_configs["Parcel"] = shaped;
  graph->declarations.spatial_configs["Spot"] = shaped;
  graph->declarations.spatial_configs["City"] = located;
  return graph;
}

// The container is bound to "c" and the probe to "p", the names that join_plan's query text and
// the remainder conditions use. The last field is the remainder, left empty here and set by the
// test that needs one.
Clause::SpatialJoin join_of(std::string container_type, std::string probe_type,
                            SpatialProbeKind kind) {
  return Clause::SpatialJoin{"c",  "p",         std::move(container_type), std::move(probe_type),
                             kind, std::nullopt};
}

// "MATCH (c), (p) <rest>" with the MATCH replaced by the join.
CypherQuery join_plan(Clause::SpatialJoin join,
                      const std::string& rest = "RETURN c.title AS c, p.title AS p") {
  // Parsing a real MATCH first gives the later clauses the form the parser produces; the MATCH is
  // clause 0, so overwriting that slot puts the join in front of the RETURN.
  CypherQuery query = parse("MATCH (c), (p) " + rest);
  query.clauses[0] = Clause(std::move(join));
  return query;
}

// Parses the text as a WHERE and takes out its predicate. The predicate is looked for in both
// places a WHERE can stand: inside the MATCH clause, or as a clause of its own right after it. The
// text may name p although the MATCH binds only c, since the query is parsed but not run.
Predicate condition(const std::string& text) {
  CypherQuery query = parse("MATCH (c) WHERE " + text + " RETURN c");
  const auto& match = query.clauses[0].as<Clause::Match>()->clause;
  if (match.where_clause) return match.where_clause->predicate;
  return query.clauses[1].as<Clause::Where>()->clause.predicate;
}

// The member order is needed: the graph is built from dir, and the executor from the graph and
// params, so each must be declared after what it uses. Destruction then runs the other way, the
// executor first and the directory last.
struct JoinRun {
  fixtures::FixtureDir dir;
  std::unique_ptr<DirGraph> graph;
  QueryParams params;
  std::unique_ptr<CypherExecutor> executor;

  explicit JoinRun(Backend backend)
      : graph(world_graph(backend, dir)),
        executor(new_cypher_executor(*graph, params, Deadline::none())) {}

  // Runs on the one executor held by this struct, so a test can change the executor between two
  // calls, as the budget test does. Failures come back as text too, which lets results and errors
  // be compared the same way.
  std::string text(const CypherQuery& query) {
    auto result = run_query(*executor, query, std::nullopt);
    if (!result) return "error: " + error_text(result.error());
    return result_text(*result);
  }
};

constexpr Backend kBackends[] = {Backend::Memory, Backend::Mapped, Backend::Disk};

// Rows come in the order of the probes, not of the containers: the centroid case lists "east"
// before "west" because "east block" precedes "west line" in world().
TEST(SpatialJoin, PairsEachProbeWithTheAreasStrictlyContainingIt) {
  struct Case {
    const char* name;
    Clause::SpatialJoin join;
    std::string expected;
  };
  // The centroids are (15 5) for "east block", (2 2) for "west line" and the point itself for
  // "multi point"; the empty polygon has none and gives no row. As a location probe only "multi
  // point" counts. "Spot" lies exactly on the city at (5 5), yet a point encloses nothing, so no
  // pair results. A type the graph lacks gives an empty answer, not an error.
  const std::vector<Case> cases{
      {"locations: borders, holes and second members",
       join_of("Area", "City", SpatialProbeKind::Location),
       "c, p: [String(\"west\"), String(\"in the west\")] [String(\"east\"), "
       "String(\"in the east\")] [String(\"holed\"), String(\"beside the hole\")] "
       "[String(\"multi\"), String(\"in the second member\")]"},
      {"centroids of polygons, lines and points",
       join_of("Area", "Parcel", SpatialProbeKind::Centroid),
       "c, p: [String(\"east\"), String(\"east block\")] [String(\"west\"), "
       "String(\"west line\")] [String(\"multi\"), String(\"multi point\")]"},
      {"a shape has no location", join_of("Area", "Parcel", SpatialProbeKind::Location),
       "c, p: [String(\"multi\"), String(\"multi point\")]"},
      {"containers with points only", join_of("Spot", "City", SpatialProbeKind::Location), "c, p:"},
      {"a missing container type", join_of("Country", "City", SpatialProbeKind::Location), "c, p:"},
      {"a missing probe type", join_of("Area", "Town", SpatialProbeKind::Location), "c, p:"},
  };
  for (const Backend backend : kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      JoinRun run(backend);
      EXPECT_EQ(run.text(join_plan(c.join)), c.expected);
    }
  }
}

TEST(SpatialJoin, BindsOnlyTheTwoNodes) {
  JoinRun run(Backend::Memory);
  // Calls the clause directly with an empty row set, with no RETURN behind it, so the bindings can
  // be seen before any projection. The four rows are those of the location case above.
  auto rows = run_fused_clause(
      *run.executor, Clause(join_of("Area", "City", SpatialProbeKind::Location)), RowSet{});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  ASSERT_EQ(rows->rows.size(), 4u);
  EXPECT_TRUE(rows->columns.empty());
  EXPECT_FALSE(rows->deferred_items.has_value());
  const ResultRow& first = rows->rows.front();
  EXPECT_EQ(first.node_bindings.size(), 2u);
  EXPECT_TRUE(first.edge_bindings.empty());
  EXPECT_TRUE(first.projected.empty());
  ASSERT_NE(first.node_binding("c"), nullptr);
  ASSERT_NE(first.node_binding("p"), nullptr);
  EXPECT_EQ(*first.node_binding("c"), 0u);  // west
  EXPECT_EQ(*first.node_binding("p"), 7u);  // in the west
  // The containers' geometries stay cached for the rest of the run.
  EXPECT_NE(run.executor->geometry_cache.find(0), nullptr);
  // Node 6 is "multi", the last area with a usable shape, so the cache is seen to hold more than
  // the first container.
  EXPECT_NE(run.executor->geometry_cache.find(6), nullptr);
}

// Three parcels have their centroid in an area, and the remainder keeps only "west line". The
// budget must count the three pairs, not the one row that is left.
TEST(SpatialJoin, FiltersWithTheRemainderAfterChargingEveryPair) {
  Clause::SpatialJoin join = join_of("Area", "Parcel", SpatialProbeKind::Centroid);
  join.remainder = condition("p.title STARTS WITH 'west'");
  for (const Backend backend : kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    JoinRun run(backend);
    EXPECT_EQ(run.text(join_plan(join)), "c, p: [String(\"west\"), String(\"west line\")]");
    // A budget equal to the number of pairs is enough: 3 pairs against 3.
    run.executor->work_budget = std::make_shared<WorkBudget>(3);
    EXPECT_EQ(run.text(join_plan(join)), "c, p: [String(\"west\"), String(\"west line\")]");
    // One less fails with "3 rows", although the answer would have a single row.
    run.executor->work_budget = std::make_shared<WorkBudget>(2);
    EXPECT_EQ(run.text(join_plan(join)),
              "error: Query produced 3 rows while executing spatial join, exceeding the "
              "max_work_units budget of 2. Add a LIMIT clause or raise max_work_units.");
  }
  JoinRun run(Backend::Memory);
  // An error raised while the remainder is evaluated ends the query; it is not taken as a pair
  // that fails the condition.
  join.remainder = condition("size(p.title) / 0 > 0");
  EXPECT_EQ(run.text(join_plan(join)), "error: Integer division by zero");
}

// A text can be read and still offer nothing to join on. The empty polygon parses but has no
// shape, centroid or location, whereas the unclosed one gives no geometry at all. A point has a
// centroid and a location but no shape, so it can be a probe and not a container.
TEST(NodeGeometryFromWkt, KeepsShapesBoxesAndCentroids) {
  struct Case {
    const char* name;
    const char* wkt;
    bool read;
    bool shape;
    std::optional<std::pair<GeoPoint, GeoPoint>> bounds;
    std::optional<GeoPoint> centroid;
    std::optional<GeoPoint> location;
  };
  const std::vector<Case> cases{
      {"a polygon", "POLYGON((0 0, 4 0, 4 2, 0 2, 0 0))", true, true,
       std::pair{GeoPoint{0, 0}, GeoPoint{4, 2}}, GeoPoint{2, 1}, std::nullopt},
      {"a point", "POINT(3 -1)", true, false, std::nullopt, GeoPoint{3, -1}, GeoPoint{3, -1}},
      {"a line", "LINESTRING(0 0, 2 0)", true, true, std::pair{GeoPoint{0, 0}, GeoPoint{2, 0}},
       GeoPoint{1, 0}, std::nullopt},
      {"an empty polygon", "POLYGON EMPTY", true, false, std::nullopt, std::nullopt, std::nullopt},
      {"not WKT", "POLYGON((0 0", false, false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = node_geometry_from_wkt(c.wkt);
    ASSERT_EQ(g.has_value(), c.read);
    if (!g) continue;
    const SpatialShape* shape = join_shape(*g);
    EXPECT_EQ(shape != nullptr, c.shape);
    // Ties the shape to the expected box in both directions and stops on a mismatch, so the
    // pointer is not null when the box is read below.
    ASSERT_EQ(shape != nullptr, c.bounds.has_value());
    if (c.bounds) {
      EXPECT_EQ(shape->bounds->min.x, c.bounds->first.x);
      EXPECT_EQ(shape->bounds->min.y, c.bounds->first.y);
      EXPECT_EQ(shape->bounds->max.x, c.bounds->second.x);
      EXPECT_EQ(shape->bounds->max.y, c.bounds->second.y);
    }
    ASSERT_EQ(g->centroid.has_value(), c.centroid.has_value());
    if (c.centroid) {
      // The centroid is a computed value and is compared with a few units of rounding allowed,
      // while the box corners above must match exactly.
      EXPECT_DOUBLE_EQ(g->centroid->x, c.centroid->x);
      EXPECT_DOUBLE_EQ(g->centroid->y, c.centroid->y);
    }
    const std::optional<GeoPoint> location = join_location(*g);
    ASSERT_EQ(location.has_value(), c.location.has_value());
    if (c.location) {
      EXPECT_EQ(location->x, c.location->x);
      EXPECT_EQ(location->y, c.location->y);
    }
  }
}

}  // namespace
}  // namespace spatial_join_tests
}  // namespace tarnel::engine::cypher
