// The spatial join fusion on graphs of areas, places and parcels whose spatial configuration is
// written into the container: the plans it leaves, as debug text, and the rows of the joined plans
// through the read entry, checked against hand-counted containment.

#include "engine/graph/cypher/optimizer/fusion/fuse_spatial_join.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/spatial_join_shape.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace spatial_join_pass_tests {
namespace {

using testing::add_node;
using testing::parse_query;
using testing::parsed_plan;
using testing::Rewrite;

// Areas with a WKT geometry, places with a latitude and longitude, parcels with a WKT geometry
// (their centroids are probes) and regions without spatial configuration.
std::shared_ptr<DirGraph> world(bool configured) {
  fixtures::ContainerDescription g;
  // Takes the properties by value and appends the name, so each call can pass a temporary list.
  const auto named = [](const char* name, std::vector<std::pair<std::string, Value>> more) {
    more.emplace_back("name", Value::string(name));
    return more;
  };
  // The two areas are 10 by 10 squares that share the edge x = 10. The places and the parcel
  // centroids lie off that edge, so no expected row depends on how a boundary point is treated.
  add_node(g, "Area", 1,
           named("west", {{"wkt", Value::string("POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))")}}));
  add_node(g, "Area", 2,
           named("eastern", {{"wkt", Value::string("POLYGON((10 0, 20 0, 20 10, 10 10, 10 0))")}}));
  add_node(g, "Place", 3,
           named("in the west", {{"lat", Value::float64(5)}, {"lon", Value::float64(5)}}));
  // Longitude is x and latitude is y, so this is the point (15, 2) in the eastern square. Read the
  // other way round it would be (2, 15), outside both squares.
  add_node(g, "Place", 4,
           named("in the east", {{"lat", Value::float64(2)}, {"lon", Value::float64(15)}}));
  add_node(g, "Place", 5,
           named("far away", {{"lat", Value::float64(50)}, {"lon", Value::float64(50)}}));
  // The centroid is (15, 5), inside the eastern area; that of the next parcel is (2, 2), inside
  // the western one.
  add_node(g, "Parcel", 6,
           named("block", {{"wkt", Value::string("POLYGON((14 4, 16 4, 16 6, 14 6, 14 4))")}}));
  add_node(g, "Parcel", 7,
           named("lot", {{"wkt", Value::string("POLYGON((1 1, 3 1, 3 3, 1 3, 1 1))")}}));
  add_node(g, "Region", 8, named("north", {}));
  // The nodes are the same either way, so a difference between the two graphs can only come from
  // this metadata.
  if (configured) {
    g.extra_metadata.push_back(
        R"("spatial_configs":{"Area":{"geometry":"wkt"},"Parcel":{"geometry":"wkt"},)"
        R"("Place":{"location":["lat","lon"]}})");
  }
  return testing::open_container(g);
}

// Built on first use and held by the static pointer, so the returned reference stays valid for
// later tests.
const DirGraph& configured() {
  static const auto graph = world(true);
  return *graph;
}

const DirGraph& unconfigured() {
  static const auto graph = world(false);
  return *graph;
}

// Some conditions name b, which this MATCH does not bind; the text is there only to obtain its
// predicate.
Predicate where_of(const char* condition) {
  return testing::first_where(std::string("MATCH (a), (p) WHERE ") + condition + " RETURN a");
}

// The parsed query with clauses [0, count) replaced by the join.
std::string joined_plan(const char* query, std::size_t count, Clause::SpatialJoin join) {
  return testing::edited_plan(query, [&](CypherQuery& q) {
    // A WHERE is a clause of its own and has to be counted: MATCH, WHERE, RETURN needs a count of
    // 2 to leave just the RETURN, and two MATCH clauses with a WHERE each need 4.
    q.clauses.erase(q.clauses.begin(), q.clauses.begin() + static_cast<std::ptrdiff_t>(count));
    // The join is moved out of the captured parameter, so this edit can be applied only once.
    q.clauses.insert(q.clauses.begin(), Clause(std::move(join)));
  });
}

// The expected plan is the plain parse of the query, and the query text doubles as the name of the
// case.
std::vector<Rewrite> unchanged(const std::vector<const char*>& queries) {
  std::vector<Rewrite> out;
  for (const char* q : queries) out.push_back({q, q, parsed_plan(q)});
  return out;
}

// Here the configuration comes out of the container's metadata. The join tests below depend on it,
// so a failure here explains theirs.
TEST(FuseSpatialJoin, TheConfigurationIsRead) {
  EXPECT_TRUE(spatial_types_ok(configured(), "Area", "Place", SpatialProbeKind::Location));
  EXPECT_TRUE(spatial_types_ok(configured(), "Area", "Parcel", SpatialProbeKind::Centroid));
  EXPECT_FALSE(spatial_types_ok(unconfigured(), "Area", "Place", SpatialProbeKind::Location));
}

TEST(FuseSpatialJoin, JoinsOneMatchOfTwoNodes) {
  using Join = Clause::SpatialJoin;
  const auto location = SpatialProbeKind::Location;
  const char* plain = "MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN a, p";
  const char* rest_right = "MATCH (a:Area), (p:Place) WHERE contains(a, p) AND p.x = 1 RETURN a";
  const char* rest_left = "MATCH (a:Area), (p:Place) WHERE p.x = 1 AND contains(a, p) RETURN a";
  // The container is the second pattern here. The join still lists b and Parcel first, because its
  // fields follow the roles in contains and not the order of the patterns.
  const char* swapped = "MATCH (p:Place), (b:Parcel) WHERE contains(b, p) RETURN p";
  testing::expect_rewrites(
      configured(), "fuse_spatial_join",
      {
          {"a location probe", plain,
           joined_plan(plain, 2, Join{"a", "p", "Area", "Place", location, std::nullopt})},
          {"a remainder on the right", rest_right,
           joined_plan(rest_right, 2,
                       Join{"a", "p", "Area", "Place", location, where_of("p.x = 1")})},
          {"a remainder on the left", rest_left,
           joined_plan(rest_left, 2,
                       Join{"a", "p", "Area", "Place", location, where_of("p.x = 1")})},
          {"the second pattern contains", swapped,
           joined_plan(swapped, 2, Join{"b", "p", "Parcel", "Place", location, std::nullopt})},
      });
}

// With one MATCH per node, the WHERE of the first MATCH sits between the two and has to survive as
// part of the remainder, or the join would return rows that it filters out.
TEST(FuseSpatialJoin, JoinsTwoMatchesByACentroid) {
  using Join = Clause::SpatialJoin;
  const auto centroid = SpatialProbeKind::Centroid;
  const char* bare = "MATCH (a:Area) MATCH (b:Parcel) WHERE contains(a, centroid(b)) RETURN a";
  const char* first_where =
      "MATCH (a:Area) WHERE a.x = 1 MATCH (b:Parcel) WHERE contains(a, centroid(b)) RETURN a";
  // Both leftovers are joined by AND in the order they were written: a.x = 1 from the first WHERE,
  // then b.y = 2, which is what remains of the second once contains is taken out.
  const char* both =
      "MATCH (a:Area) WHERE a.x = 1 MATCH (b:Parcel) WHERE b.y = 2 AND contains(a, centroid(b)) "
      "RETURN a";
  const char* reversed = "MATCH (b:Parcel) MATCH (a:Area) WHERE contains(a, centroid(b)) RETURN a";
  testing::expect_rewrites(
      configured(), "fuse_spatial_join",
      {
          {"no remainder", bare,
           joined_plan(bare, 3, Join{"a", "b", "Area", "Parcel", centroid, std::nullopt})},
          {"the first MATCH's WHERE", first_where,
           joined_plan(first_where, 4,
                       Join{"a", "b", "Area", "Parcel", centroid, where_of("a.x = 1")})},
          {"both conditions, the first MATCH's on the left", both,
           joined_plan(
               both, 4,
               Join{"a", "b", "Area", "Parcel", centroid, where_of("a.x = 1 AND b.y = 2")})},
          {"the container in the second MATCH", reversed,
           joined_plan(reversed, 3, Join{"a", "b", "Area", "Parcel", centroid, std::nullopt})},
      });
}

TEST(FuseSpatialJoin, LeavesOtherShapesAlone) {
  // The refusals fall into groups: a condition where contains is nested too deep, under OR, or
  // names the wrong variables; a type without the geometry or location its role needs; a pattern
  // with properties, two labels, no variable or a relationship; and a wrong number of patterns.
  // Two MATCH clauses with a location probe stay too, as do an OPTIONAL MATCH and a pair that is
  // not at the start of the query.
  testing::expect_rewrites(
      configured(), "fuse_spatial_join",
      unchanged({
          "MATCH (a:Area), (p:Place) WHERE (contains(a, p) AND p.x = 1) AND p.y = 2 RETURN a",
          "MATCH (a:Area), (p:Place) WHERE contains(a, p) OR p.x = 1 RETURN a",
          "MATCH (a:Area), (p:Place) WHERE contains(a, a) RETURN a",
          "MATCH (a:Area), (p:Place) WHERE contains(p, a) RETURN a",
          "MATCH (a:Area), (p:Place) WHERE contains(a, q) RETURN a",
          "MATCH (a:Area), (r:Region) WHERE contains(a, r) RETURN a",
          "MATCH (a:Area), (p:Place) WHERE contains(a, centroid(p)) RETURN a",
          "MATCH (a:Area {name: 'X'}), (p:Place) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area:Region), (p:Place) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area), (:Place) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area), (p:Place)-->(x) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area), (p:Place), (b:Parcel) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area) MATCH (p:Place) WHERE contains(a, p) RETURN a",
          "MATCH (a:Area) MATCH (a:Area) WHERE contains(a, centroid(a)) RETURN a",
          "MATCH (a:Area), (b:Parcel) MATCH (c:Parcel) WHERE contains(a, centroid(c)) RETURN a",
          "OPTIONAL MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN a",
          "UNWIND [1, 2] AS x MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN x, a",
          "MATCH (x:Region) MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN x, a",
      }));
  // This query is joined on the configured graph, so only the absent configuration can keep it as
  // written here.
  const char* plain = "MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN a, p";
  testing::expect_rewrites(unconfigured(), "fuse_spatial_join",
                           {{"without spatial configuration", plain, parsed_plan(plain)}});
}

TEST(FuseSpatialJoin, NotInACallBodyThatImportsVariables) {
  const char* plain = "MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN a.name AS an";
  const QueryParams params;
  for (const bool imports : {false, true}) {
    SCOPED_TRACE(imports);
    // Parsed anew on each turn, because the pass edits the query in place.
    CypherQuery q = parse_query(plain);
    // Only the last field changes between the two turns, so it alone decides whether the join is
    // made.
    const OptimizerContext context{configured(),     params, empty_name_set(), empty_name_set(),
                                   empty_name_set(), true,   imports};
    fuse_spatial_join(q, context);
    EXPECT_EQ(q.clauses.front().is<Clause::SpatialJoin>(), !imports);
  }
  // Through the driver: the body of CALL (x) { } or CALL (*) { } imports, whether or not it reads
  // what it imports.
  for (const char* call : {"CALL (x)", "CALL (*)"}) {
    SCOPED_TRACE(call);
    // The UNWIND stands outside the braces, so the body itself still begins with the joinable
    // MATCH, and the import is what stops the join.
    const std::string query =
        std::string("UNWIND [1, 2] AS x ") + call + " { " + plain + " } RETURN x, an";
    EXPECT_FALSE(testing::pass_changed(configured(), query, "fuse_spatial_join"));
  }
}

TEST(FuseSpatialJoin, JoinedRowsAreTheContainedPairs) {
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  // Queries with two rows are ordered by area name to make the comparison exact. In the last case
  // size(a.name) = 4 keeps "west" and drops "eastern" with its 7 letters, which shows that the
  // remainder is still applied after the join.
  const std::vector<Case> cases = {
      {"MATCH (a:Area), (p:Place) WHERE contains(a, p) RETURN a.name, p.name ORDER BY a.name",
       {R"("eastern" | "in the east")", R"("west" | "in the west")"}},
      {"MATCH (p:Place), (a:Area) WHERE toUpper(p.name) = 'IN THE EAST' AND contains(a, p) "
       "RETURN a.name, p.name",
       {R"("eastern" | "in the east")"}},
      {"MATCH (a:Area) MATCH (b:Parcel) WHERE contains(a, centroid(b)) RETURN a.name, b.name "
       "ORDER BY a.name",
       {R"("eastern" | "block")", R"("west" | "lot")"}},
      {"MATCH (a:Area) WHERE size(a.name) = 4 MATCH (b:Parcel) WHERE contains(a, centroid(b)) "
       "RETURN a.name, b.name",
       {R"("west" | "lot")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Shows that the pass applies to the query. Without this check, correct rows from an unjoined
    // plan would pass as well.
    EXPECT_TRUE(testing::pass_changed(configured(), c.query, "fuse_spatial_join"));
    EXPECT_EQ(testing::result_rows(configured(), c.query), c.rows);
  }
}

}  // namespace
}  // namespace spatial_join_pass_tests
}  // namespace tarnel::engine::cypher
