// The spatial fast paths of WHERE: which condition shapes they recognise (with their residual and
// negation), and their row tests through the read entry, where they differ from the general
// evaluation (rows without geometry or with text coordinates are dropped, a second node is tested
// by its whole geometry). The queries filter after a WITH DISTINCT, which keeps the WHERE a step of
// its own instead of a filter fused into the MATCH.

#include "engine/graph/cypher/exec/where/where_fast_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/geometry/geodesic.h"
#include "tests/engine/graph/cypher/exec/where/spatial_test_graph.h"

namespace tarnel::engine::cypher {
namespace where_fast_paths_tests {
namespace {

using spatial_test::Case;
using spatial_test::run;

TEST(WhereFastPaths, RecogniseContainmentAndDistanceShapes) {
  struct Shape {
    const char* condition;
    std::string expected;  // "none", or the path's kind, negation and residual
  };
  const auto describe = [](const std::optional<SpatialFastPath>& p) -> std::string {
    // An empty optional means the shape was not recognised and the condition is left to the
    // general evaluation.
    if (!p) return "none";
    std::string out;
    if (const auto* c = std::get_if<ContainsFastPath>(&p->test)) {
      out = "contains " + c->variable + (c->item ? " item " + *c->item : " point") +
            (c->negated ? " negated" : "");
    } else {
      const auto& d = std::get<DistanceFastPath>(p->test);
      // The path stores one variable for both coordinates, hence the repeated argument. A call
      // that mixes n.lat with m.lon has no such form and is expected to give "none".
      out = fmt::format("distance {}.{} {}.{} centre {} {} threshold {}{}", d.variable, d.latitude,
                        d.variable, d.longitude, d.centre.lat, d.centre.lon, d.threshold,
                        d.inclusive ? " inclusive" : "");
    }
    // Shows that a residual exists but not what it holds; the row tests further down exercise its
    // effect.
    return out + (p->residual ? " with residual" : "");
  };
  // Two NOTs cancel out, while a NOT around an AND is refused: its negation is an OR, which cannot
  // be split into a containment plus a residual that must also hold. A distance qualifies as an
  // upper bound on either side, so `1000 > distance(...)` reads as distance < 1000, whereas `1000
  // < distance(...)` asks for nodes outside the radius and gives "none".
  const std::vector<Shape> cases{
      {"contains(r, point(1, 2))", "contains r point"},
      {"contains(r, n)", "contains r item n"},
      {"NOT contains(r, n)", "contains r item n negated"},
      {"NOT NOT contains(r, n)", "contains r item n"},
      {"n.x = 1 AND contains(r, point(1, 2))", "contains r point with residual"},
      {"(contains(r, n) AND n.x = 1) AND n.y = 2", "contains r item n with residual"},
      {"NOT (contains(r, n) AND n.x = 1)", "none"},
      {"contains(r, n.geometry)", "none"},
      {"contains(r.zone, point(1, 2))", "none"},
      {"contains(r, point(1, n.x))", "none"},
      {"contains(r, n) OR n.x = 1", "none"},
      {"distance(n.lat, n.lon, 52.0, 4) <= 1000",
       "distance n.lat n.lon centre 52 4 threshold "
       "1000 inclusive"},
      {"distance(n.lat, n.lon, 52.0, 4) < 1000.5",
       "distance n.lat n.lon centre 52 4 threshold "
       "1000.5"},
      {"1000 > distance(point(n.a, n.b), point(1, 2))",
       "distance n.a n.b centre 1 2 threshold "
       "1000"},
      {"1000 >= distance(n.a, n.b, 1, 2) AND n.x = 1",
       "distance n.a n.b centre 1 2 threshold "
       "1000 inclusive with residual"},
      {"distance(n.lat, n.lon, 52.0, 4) > 1000", "none"},
      {"1000 < distance(n.lat, n.lon, 52.0, 4)", "none"},
      {"distance(n.lat, m.lon, 52.0, 4) < 1000", "none"},
      {"distance(n.lat, n.lon, 52.0, n.x) < 1000", "none"},
      {"distance(n.lat, n.lon, 52.0, 4) < n.radius", "none"},
      {"NOT distance(n.lat, n.lon, 52.0, 4) < 1000", "none"},
  };
  for (const Shape& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(describe(recognise_spatial_fast_path(query_test::parse_condition(c.condition))),
              c.expected);
  }
}

TEST(WhereFastPaths, KeepNodesWithinTheRadius) {
  fixtures::FixtureDir dir;
  const auto graph = spatial_test::places_graph(scan_test::Backend::Memory, dir);
  // The exact distance of "pair fallback" (60, 10) from the centre, as the query writes it.
  const std::string exact = fmt::format("{}", geodesic_distance(60, 10, 52.0, 4.0));
  // The default format of a double is the shortest text that reads back as the same value, so the
  // threshold in the query equals the computed distance bit for bit. With a rounded literal, <=
  // and < could agree and the boundary would go untested.
  const std::vector<Case> cases{
      {"a node exactly at the threshold is kept with <=",
       "MATCH (n:Place) WITH DISTINCT n WHERE distance(n.lat, n.lon, 52.0, 4.0) <= " + exact +
           " RETURN n.title",
       "\"pair fallback\""},
      {"and dropped with <",
       "MATCH (n:Place) WITH DISTINCT n WHERE distance(n.lat, n.lon, 52.0, 4.0) < " + exact +
           " RETURN n.title",
       ""},
      {"the call on the right",
       "MATCH (n:Place) WITH DISTINCT n WHERE " + exact +
           " >= distance(n.lat, n.lon, 52.0, 4.0) RETURN n.title",
       "\"pair fallback\""},
      {"a text latitude is dropped, whole numbers count",
       "MATCH (n:Place) WITH DISTINCT n WHERE distance(n.latitude, n.longitude, 5, 6) < 1 RETURN "
       "n.title",
       "\"whole numbers\""},
      {"the residual filters the rest",
       "MATCH (n:Place) WITH DISTINCT n WHERE distance(n.lat, n.lon, 52.0, 4.0) < 1e7 AND n.title "
       "STARTS "
       "WITH "
       "'p' RETURN n.title",
       "\"pair fallback\""},
      {"the point form",
       "MATCH (n:Place) WITH DISTINCT n WHERE distance(point(n.lat, n.lon), point(60, 10)) < 1 "
       "RETURN n.title",
       "\"pair fallback\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed query comes back as "error: " and its message, so an expected "" stands for a query
    // that succeeded with no rows.
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

TEST(WhereFastPaths, TestContainmentInNodeGeometries) {
  // In the third case "only polygon" spans 10 to 14 while the region around its centre spans 11 to
  // 13. The centre (12, 12) lies inside but the corners do not, so testing the whole geometry
  // rejects the pair. "both" passes by its location, latitude 1 and longitude 2. In the negated
  // case "bad wkt" is kept: its unreadable wkt_geometry gives way to the point in geometry, which
  // lies outside the square, so it counts as having spatial data.
  const std::vector<Case> cases{
      {"a constant point",
       "MATCH (r:Region) WITH DISTINCT r WHERE contains(r, point(5, 5)) RETURN r.title",
       "\"square\""},
      {"negated, a region without geometry is dropped",
       "MATCH (r:Region) WITH DISTINCT r WHERE NOT contains(r, point(5, 5)) RETURN r.title",
       "\"centre of only polygon\""},
      {"a second node by its location or whole geometry",
       "MATCH (r:Region) MATCH (n:Place) WITH DISTINCT r, n WHERE contains(r, n) RETURN r.title, "
       "n.title",
       "\"square\" | \"both\"; \"square\" | \"whole numbers\""},
      {"negated, nodes without spatial data are dropped",
       "MATCH (r:Region {title: 'square'}) MATCH (n:Place) WITH DISTINCT n, r WHERE NOT "
       "contains(r, n) "
       "RETURN "
       "n.title",
       "\"bad wkt\"; \"pair fallback\"; \"only polygon\""},
      {"with a residual",
       "MATCH (r:Region) WITH DISTINCT r WHERE r.title <> 'square' AND contains(r, point(12, 12)) "
       "RETURN "
       "r.title",
       "\"centre of only polygon\""},
  };
  for (const auto backend : spatial_test::kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    // Declared before the graph, so it is destroyed after it and the directory outlives the graph
    // built with it.
    fixtures::FixtureDir dir;
    const auto graph = spatial_test::places_graph(backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(run(*graph, c.query), c.expected);
    }
  }
}

// A condition right after a single-pattern MATCH is applied while matching; after a WITH it is a
// WHERE step of its own. Both must keep the same rows.
TEST(WhereFastPaths, FilterAlikeWhenFusedIntoTheMatch) {
  // Keeps the query in pieces, so that both forms are assembled from the same match, condition and
  // return items and differ in nothing but the WITH step.
  struct Condition {
    const char* name;
    const char* match;      // the MATCH with its variable
    const char* condition;  // the WHERE
    const char* ret;        // the RETURN items
    std::string expected;
  };
  // The last case has a text as the centre's latitude. That fits no fast path, so both forms must
  // reach the general evaluation and report its error, where the recognised shapes would silently
  // drop unsuitable rows.
  const std::vector<Condition> cases{
      {"nodes without coordinates are dropped, not an error", "MATCH (n:Place)",
       "distance(point(n.lat, n.lon), point(0, 0)) < 10", "n.title", ""},
      {"the node at the centre is kept", "MATCH (n:Place)",
       "distance(point(n.lat, n.lon), point(60, 10)) < 1", "n.title", "\"pair fallback\""},
      {"a text latitude is dropped", "MATCH (n:Place)",
       "distance(n.latitude, n.longitude, 5, 6) < 1", "n.title", "\"whole numbers\""},
      {"with a residual", "MATCH (n:Place)",
       "n.title STARTS WITH 'p' AND distance(n.lat, n.lon, 52.0, 4.0) < 1e7", "n.title",
       "\"pair fallback\""},
      {"a negated containment drops a region without geometry", "MATCH (r:Region)",
       "NOT contains(r, point(5, 5))", "r.title", "\"centre of only polygon\""},
      {"a containment of a constant point", "MATCH (r:Region)", "contains(r, point(12, 12))",
       "r.title", "\"centre of only polygon\""},
      {"a condition of no fast-path shape fails alike", "MATCH (n:Place)",
       "distance(n.lat, n.lon, 'x', 1) < 10", "n.title", "error: distance(): args must be numeric"},
  };
  for (const auto backend : spatial_test::kBackends) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = spatial_test::places_graph(backend, dir);
    for (const Condition& c : cases) {
      SCOPED_TRACE(c.name);
      // Takes the variable to carry through WITH from the first letter of the return item:
      // "n.title" gives n, and anything else gives r. A new case that uses a third variable needs
      // a change here.
      const std::string variable = c.ret[0] == 'n' ? "n" : "r";
      const std::string fused = fmt::format("{} WHERE {} RETURN {}", c.match, c.condition, c.ret);
      const std::string separate = fmt::format("{} WITH DISTINCT {} WHERE {} RETURN {}", c.match,
                                               variable, c.condition, c.ret);
      // Both forms are held to the literal expectation and not just to each other, so a mistake
      // they share would still fail.
      EXPECT_EQ(run(*graph, fused), c.expected);
      EXPECT_EQ(run(*graph, separate), c.expected);
    }
  }
  // The first shape filters inside the MATCH, the second does not.
  fixtures::FixtureDir dir;
  const auto graph = spatial_test::places_graph(scan_test::Backend::Memory, dir);
  const auto first_label = [&](const std::string& query) -> std::string {
    // PROFILE runs the query and also reports its steps. Each failure is turned into text, so a
    // mismatch below prints the reason.
    const auto profiled = execute_read(*graph, "PROFILE " + query, {});
    if (!profiled) return "error: " + query_test::error_text(profiled.error());
    // The emptiness check has to come before front(), which is undefined on an empty sequence.
    if (!profiled->profile || profiled->profile->empty()) return "no profile";
    return profiled->profile->front().label;
  };
  // Equal rows cannot tell whether the two forms really ran differently; the step labels can. If
  // the planner began to fuse the second form as well, the comparisons above would still pass and
  // this pair would fail.
  EXPECT_EQ(first_label("MATCH (r:Region) WHERE NOT contains(r, point(5, 5)) RETURN r.title"),
            "Match :Region + Where (fused)");
  EXPECT_EQ(first_label("MATCH (r:Region) WITH DISTINCT r WHERE NOT contains(r, point(5, 5)) "
                        "RETURN r.title"),
            "Match :Region");
}

}  // namespace
}  // namespace where_fast_paths_tests
}  // namespace tarnel::engine::cypher
