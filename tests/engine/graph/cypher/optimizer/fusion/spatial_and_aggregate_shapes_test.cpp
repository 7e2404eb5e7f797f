/*
 * Checks the shape questions that the spatial join and aggregate fusions ask about a query. Small
 * Cypher texts are parsed, the predicate, pattern or RETURN item of interest is picked out, and
 * the function under test is called on it directly, so no optimizer pass runs here. The spatial
 * half also needs a graph, because the types that may be joined depend on its spatial
 * configuration.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"
#include "engine/graph/cypher/optimizer/fusion/spatial_join_shape.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace spatial_and_aggregate_shapes_tests {
namespace {

using testing::parse_query;

Predicate where(const std::string& condition) {
  return testing::first_where("MATCH (c), (p) WHERE " + condition + " RETURN c");
}

TEST(FindContainsPredicate, FindsTheContainsTestAndItsRemainder) {
  struct Case {
    const char* where;
    bool found;
    SpatialProbeKind kind;
    const char* remainder;  // nullptr: none
  };
  // A contains test is found when it is the whole condition or a direct side of one AND. One AND
  // deeper, as in the fifth case, it is not. Where found is false, kind and remainder are fillers
  // that the loop does not reach.
  const std::vector<Case> cases = {
      {"contains(c, p)", true, SpatialProbeKind::Location, nullptr},
      {"contains(c, centroid(p))", true, SpatialProbeKind::Centroid, nullptr},
      {"contains(c, p) AND p.pop > 10", true, SpatialProbeKind::Location, "p.pop > 10"},
      {"p.pop > 10 AND contains(c, p)", true, SpatialProbeKind::Location, "p.pop > 10"},
      {"(contains(c, p) AND p.x = 1) AND p.y = 2", false, SpatialProbeKind::Location, nullptr},
      {"contains(c, c)", false, SpatialProbeKind::Location, nullptr},
      {"contains(c, p.loc)", false, SpatialProbeKind::Location, nullptr},
      {"contains(c, p) OR p.x = 1", false, SpatialProbeKind::Location, nullptr},
      {"contains(c, p) = true", false, SpatialProbeKind::Location, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const auto found = find_contains_predicate(where(c.where));
    // A fatal check: the test ends here on a mismatch, so found is not dereferenced while empty.
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) continue;
    EXPECT_EQ(found->container_var, "c");
    EXPECT_EQ(found->probe_var, "p");
    EXPECT_EQ(found->probe_kind, c.kind);
    EXPECT_EQ(found->remainder ? debug_string(*found->remainder) : "none",
              c.remainder ? debug_string(where(c.remainder)) : "none");
  }
}

TEST(SpatialJoinSide, TakesOnlyALabelledVariableWithoutConditions) {
  fixtures::ContainerDescription g;
  testing::add_node(g, "Area", 1);
  testing::add_node(g, "City", 1);
  // Capital is registered only as a secondary label, not as a node type, and (a:Capital) is
  // refused below.
  g.secondary_labels = fixtures::secondary_labels_payload({{"Capital", {1}}});
  const auto graph = testing::open_container(g);
  // Area gets only a geometry and City only a location, so the type checks below can tell the two
  // needs apart.
  graph->declarations.spatial_configs["Area"].geometry = "wkt";
  graph->declarations.spatial_configs["City"].location = records::TextPair{"lat", "lon"};
  const auto side = [&](const char* match) {
    CypherQuery q = parse_query(std::string(match) + " RETURN 1");
    return spatial_join_side(q.clauses.front().as<Clause::Match>()->clause.patterns.front(),
                             *graph);
  };
  const auto area = side("MATCH (a:Area)");
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->variable, "a");
  EXPECT_EQ(area->node_type, "Area");
  EXPECT_FALSE(side("MATCH (a:Area {name: 'X'})").has_value());
  EXPECT_FALSE(side("MATCH (:Area)").has_value());
  EXPECT_FALSE(side("MATCH (a)").has_value());
  EXPECT_FALSE(side("MATCH (a:Capital)").has_value());
  EXPECT_FALSE(side("MATCH (a:Area)-->(b)").has_value());
  // The container type needs a geometry, a Location probe a location and a Centroid probe a
  // geometry. So Area may stand on both sides with Centroid, City cannot contain, and Road has no
  // configuration at all.
  EXPECT_TRUE(spatial_types_ok(*graph, "Area", "City", SpatialProbeKind::Location));
  EXPECT_FALSE(spatial_types_ok(*graph, "Area", "City", SpatialProbeKind::Centroid));
  EXPECT_TRUE(spatial_types_ok(*graph, "Area", "Area", SpatialProbeKind::Centroid));
  EXPECT_FALSE(spatial_types_ok(*graph, "City", "Area", SpatialProbeKind::Centroid));
  EXPECT_FALSE(spatial_types_ok(*graph, "Area", "Road", SpatialProbeKind::Location));
}

Expression item(const std::string& text) {
  CypherQuery q = parse_query("MATCH (a)-->(b) RETURN " + text);
  return q.clauses.back().as<Clause::Return>()->clause.items.front().expression;
}

TEST(AggregateShapes, OnlyCountsAndCountsOnlyOf) {
  EXPECT_TRUE(only_count_aggregates(item("count(*) + 1")));
  EXPECT_TRUE(only_count_aggregates(item("a.x")));
  // The sum in the WHEN condition does not turn the answer false, while another aggregate in an
  // operand, an argument or a list element does.
  EXPECT_TRUE(only_count_aggregates(item("CASE WHEN sum(a.x) > 1 THEN count(b) END")));
  EXPECT_FALSE(only_count_aggregates(item("count(*) + sum(a.x)")));
  EXPECT_FALSE(only_count_aggregates(item("size(collect(a))")));
  EXPECT_FALSE(only_count_aggregates(item("[count(a), max(a.x)]")));
  // With b as the only name, count(a) is refused, and so are DISTINCT and sum even on b. An
  // expression without an aggregate passes.
  const NameSet names = {"b"};
  EXPECT_TRUE(counts_only_of(item("count(b) * 2"), names));
  EXPECT_TRUE(counts_only_of(item("count(*)"), names));
  EXPECT_FALSE(counts_only_of(item("count(a)"), names));
  EXPECT_FALSE(counts_only_of(item("count(DISTINCT b)"), names));
  EXPECT_FALSE(counts_only_of(item("sum(b.x)"), names));
  EXPECT_TRUE(counts_only_of(item("toString(a.x)"), names));
}

TEST(AggregateShapes, IdTestsAndGroupNodes) {
  const auto w = [](const char* c) { return where(c); };
  EXPECT_TRUE(predicate_tests_id(w("c.id = 3")));
  // One side of an AND is enough, since a row must then pass the id test. Under OR a row can pass
  // without it.
  EXPECT_TRUE(predicate_tests_id(w("p.x = 1 AND 3 = c.id")));
  EXPECT_TRUE(predicate_tests_id(w("c.id IN [1, 2]")));
  EXPECT_TRUE(predicate_tests_id(w("c.id IN $ids")));
  EXPECT_FALSE(predicate_tests_id(w("c.id > 3")));
  EXPECT_FALSE(predicate_tests_id(w("c.id = 3 OR p.x = 1")));

  CypherQuery q = parse_query("MATCH (a), (b:B), (c {x: 1}) RETURN a");
  const auto& patterns = q.clauses.front().as<Clause::Match>()->clause.patterns;
  EXPECT_EQ(unlabeled_node_variable(patterns[0].elements.front()), "a");
  EXPECT_FALSE(unlabeled_node_variable(patterns[1].elements.front()).has_value());
  EXPECT_FALSE(unlabeled_node_variable(patterns[2].elements.front()).has_value());

  // Reads the first two clauses, so the grouping RETURN or WITH has to follow the MATCH directly.
  const auto constrained = [](const char* query) {
    CypherQuery q = parse_query(query);
    return group_node_is_constrained(q.clauses[0], q.clauses[1]);
  };
  // The label or property map must be on the node that is grouped by. One on the counted node
  // gives false, as do OPTIONAL, a second hop, and grouping by a.x instead of a.
  EXPECT_TRUE(constrained("MATCH (a:A)-->(b) RETURN a, count(b)"));
  EXPECT_TRUE(constrained("MATCH (a)-->(b {x: 1}) WITH b, count(a) AS n RETURN b"));
  EXPECT_FALSE(constrained("MATCH (a)-->(b:B) RETURN a, count(b)"));
  EXPECT_FALSE(constrained("OPTIONAL MATCH (a:A)-->(b) RETURN a, count(b)"));
  EXPECT_FALSE(constrained("MATCH (a:A)-->(b)-->(c) RETURN a, count(b)"));
  EXPECT_FALSE(constrained("MATCH (a:A)-->(b) RETURN a.x, count(b)"));
}

}  // namespace
}  // namespace spatial_and_aggregate_shapes_tests
}  // namespace tarnel::engine::cypher
