/*
 * Checks the small predicates that decide whether a counting query has a shape that can be
 * answered without matching rows one by one. Queries are parsed from text, and pieces of the
 * resulting tree (a node pattern, a RETURN list, the ends of an edge) are handed straight to the
 * predicates, so no optimizer pass runs here. The graphs differ in declared property metadata and
 * secondary labels, because the same query can fuse on one graph and not on another. Shapes are
 * compared as debug text, with "none" for no match.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/binder/type_like_property.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_items.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_shapes.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace count_shapes_tests {
namespace {

using testing::parse_query;

// Person and City nodes; with `label_property` the City type declares a property named label,
// with `admins` node 0 carries the secondary label Admin.
std::shared_ptr<DirGraph> graph_of(bool label_property, bool admins) {
  fixtures::ContainerDescription g;
  testing::add_node(g, "Person", 1);
  // The City node stores a label value in every variant. Only the metadata added below differs, so
  // the tests tell apart a declared property from a merely stored one.
  testing::add_node(g, "City", 1, {{"label", Value::string("big")}});
  if (label_property) {
    g.extra_metadata.push_back(
        R"("node_type_metadata":{"Person":{"name":"string"},"City":{"label":"string"}})");
  } else {
    g.extra_metadata.push_back(R"("node_type_metadata":{"Person":{"name":"string"}})");
  }
  // The payload lists node indexes, and 0 is the Person added first, so Admin is a label that no
  // node has as its primary type.
  if (admins) g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {0}}});
  return testing::open_container(g);
}

const DirGraph& plain() {
  static const auto graph = graph_of(false, false);
  return *graph;
}

// The plain graph gives false even though its City node holds a label value, which shows that the
// declaration in the metadata decides.
TEST(GraphHasTypeLikeProperty, LooksForTypeNodeTypeAndLabel) {
  EXPECT_FALSE(graph_has_type_like_property(plain()));
  EXPECT_TRUE(graph_has_type_like_property(*graph_of(true, false)));
  EXPECT_FALSE(graph_has_type_like_property(new_graph()));
}

// The query must start with a MATCH followed directly by a RETURN, since both casts are
// dereferenced unchecked. Only the first node of the first pattern is passed on, so a longer
// pattern would be judged by its first node alone.
std::string shape_of(const char* query, const DirGraph& graph) {
  CypherQuery q = parse_query(query);
  const auto& node =
      *q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements.front().node();
  const auto shape = node_count_shape(node, q.clauses[1].as<Clause::Return>()->clause.items,
                                      graph.has_secondary_labels, graph);
  return shape ? debug_string(*shape) : "none";
}

// The two special graphs are kept in local shared pointers because the cases hold raw pointers to
// them.
TEST(NodeCountShape, RecognisesCountsTheTypeIndexAnswers) {
  const auto with_label = graph_of(true, false);
  const auto with_admins = graph_of(false, true);
  struct Case {
    const char* name;
    const char* query;
    const DirGraph* graph;
    Clause expected;  // Finish stands for no fusion
  };
  // In the by-type shape the key column comes first and the count second, whatever the RETURN
  // order: "count(*) AS c, n.type AS t" gives {"t", "c", false}. The last flag is true for
  // labels(n) and false for a property read. Repeated alternatives collapse, so A|B|A gives {"A",
  // "B"}.
  const std::vector<Case> cases = {
      {"count star", "MATCH (n) RETURN count(*)", &plain(), Clause::FusedCountAll{"count(*)"}},
      {"count of the node", "MATCH (n) RETURN count(n) AS c", &plain(), Clause::FusedCountAll{"c"}},
      {"anonymous node", "MATCH () RETURN count(*)", &plain(), Clause::FusedCountAll{"count(*)"}},
      {"distinct count", "MATCH (n) RETURN count(DISTINCT n)", &plain(), Clause::Finish{}},
      {"labels and count", "MATCH (n) RETURN labels(n), count(*)", &plain(),
       Clause::FusedCountByType{"labels(n)", "count(*)", true}},
      {"count then type property", "MATCH (n) RETURN count(*) AS c, n.type AS t", &plain(),
       Clause::FusedCountByType{"t", "c", false}},
      {"label property read as the type", "MATCH (n) RETURN n.label, count(*)", &plain(),
       Clause::FusedCountByType{"n.label", "count(*)", false}},
      {"a stored label property", "MATCH (n) RETURN n.label, count(*)", with_label.get(),
       Clause::Finish{}},
      {"labels with secondary labels", "MATCH (n) RETURN labels(n), count(*)", with_admins.get(),
       Clause::Finish{}},
      {"another property", "MATCH (n) RETURN n.name, count(*)", &plain(), Clause::Finish{}},
      {"one label", "MATCH (n:Person) RETURN count(n)", &plain(),
       Clause::FusedCountTypedNode{"Person", "count(n)"}},
      {"label alternatives", "MATCH (n:A|B|A) RETURN count(*) AS c", &plain(),
       Clause::FusedCountLabelUnion{{"A", "B"}, "c"}},
      {"an alternative that is a secondary label", "MATCH (n:Person|Admin) RETURN count(*)",
       with_admins.get(), Clause::Finish{}},
      {"a property map", "MATCH (n:Person {name: 'A'}) RETURN count(*)", &plain(),
       Clause::Finish{}},
      {"extra labels", "MATCH (n:Person:Admin) RETURN count(*)", &plain(), Clause::Finish{}},
      {"two items on a label", "MATCH (n:Person) RETURN n.name, count(*)", &plain(),
       Clause::Finish{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Finish has debug text of its own, so it must be mapped to the word that shape_of uses for an
    // empty result.
    const std::string expected =
        c.expected.is<Clause::Finish>() ? "none" : debug_string(c.expected);
    EXPECT_EQ(shape_of(c.query, *c.graph), expected);
  }
}

TEST(CountItems, ClassifiesTypeAndCountItems) {
  // The list is returned by value because the parsed query it comes from ends with the lambda.
  const auto items = [](const char* ret) {
    CypherQuery q = parse_query(std::string("MATCH (a)-[r]->(b) RETURN ") + ret);
    return q.clauses.back().as<Clause::Return>()->clause.items;
  };
  // The indexes are positions in the RETURN list, so swapping the two items below must move
  // type_index from 0 to 1.
  const CountItemRoles edge = classify_edge_type_count_items(items("type(r), count(r)"), "r");
  EXPECT_TRUE(edge.type_found && edge.count_found);
  EXPECT_EQ(edge.type_index, 0);
  EXPECT_EQ(edge.count_index, 1);
  const CountItemRoles swapped = classify_edge_type_count_items(items("count(*), type(r)"), "r");
  EXPECT_TRUE(swapped.type_found && swapped.count_found);
  EXPECT_EQ(swapped.type_index, 1);
  // Here type() is applied to the node a and not to the edge r, so it is no type item.
  const CountItemRoles neither = classify_edge_type_count_items(items("type(a), count(r)"), "r");
  EXPECT_FALSE(neither.type_found);
  // The empty slot stands among the candidate names and must neither match nor disturb the others:
  // count(b) is found, count(r) is not.
  EXPECT_TRUE(is_count_of_any(items("count(b)").front().expression, {"a", "b", std::nullopt}));
  EXPECT_FALSE(is_count_of_any(items("count(r)").front().expression, {"a", "b", std::nullopt}));
  EXPECT_TRUE(is_labels_call_of(items("labels(a)").front().expression, "a"));
  EXPECT_FALSE(is_labels_call_of(items("labels(b)").front().expression, "a"));
}

TEST(EdgeEndpointsFit, ComparesWrittenLabelsWithRecordedEndpointTypes) {
  // Copies of the first and last pattern elements are returned, as the query dies with the lambda.
  // Both must be nodes.
  const auto nodes = [](const char* match) {
    CypherQuery q = parse_query(std::string(match) + " RETURN 1");
    const auto& e = q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements;
    return std::pair{*e.front().node(), *e.back().node()};
  };
  const std::unordered_set<std::string> person = {"Person"};
  const std::unordered_set<std::string> company = {"Company"};
  const std::unordered_set<std::string> mixed = {"Person", "Robot"};
  const auto [a, b] = nodes("MATCH (a:Person)-[:W]->(b:Company)");
  // The sets hold source types, then target types. A written label fits only if it excludes
  // nothing recorded, so Person fails against {"Person", "Robot"}. Incoming swaps the roles: a is
  // then compared with Company and fails, while passing b first succeeds. With Both, either node
  // may be at either end, so these labels cannot fit.
  EXPECT_TRUE(edge_endpoints_fit(a, b, PatternDirection::Outgoing, person, company));
  EXPECT_FALSE(edge_endpoints_fit(a, b, PatternDirection::Outgoing, mixed, company));
  EXPECT_FALSE(edge_endpoints_fit(a, b, PatternDirection::Incoming, person, company));
  EXPECT_TRUE(edge_endpoints_fit(b, a, PatternDirection::Incoming, person, company));
  EXPECT_FALSE(edge_endpoints_fit(a, b, PatternDirection::Both, person, company));
  const auto [x, y] = nodes("MATCH (x)-[:W]-(y)");
  // Unlabelled nodes exclude no type, so they fit even without a direction.
  EXPECT_TRUE(edge_endpoints_fit(x, y, PatternDirection::Both, mixed, company));
  const auto [p, q] = nodes("MATCH (p:Person {id: 1})-[:W]->(q)");
  // The label alone would fit, but the property map narrows the match further than the endpoint
  // type does.
  EXPECT_FALSE(node_pattern_fits_endpoint(p, person));
  EXPECT_TRUE(node_pattern_fits_endpoint(q, mixed));
}

}  // namespace
}  // namespace count_shapes_tests
}  // namespace tarnel::engine::cypher
