// The graph-rule procedures through the read entry on every storage backend: their rows, the
// `rule` column, and the texts of malformed calls; and the parameter readers on their own.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/procedures/rule_dispatch.h"
#include "engine/graph/cypher/procedures/rule_params.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace rule_procedures_tests {
namespace {

using match_test::Backend;
using Texts = std::vector<std::string>;
using procedure_test::rows_of;

// Node i has age i. Persons 0 Ann, 1 Bob, 3 Ann (a second Ann), 4 with an empty name; Companies
// 2 Acme and 5 Lone.
match_test::Graph rule_graph() {
  match_test::Graph g;
  // The position in this table is both the node number used by the edges below and the age. Most
  // queries return ages, so their rows name the nodes directly. Nodes 4 and 5 get no edges at all,
  // which makes them the orphans.
  const std::pair<const char*, const char*> nodes[] = {{"Person", "Ann"},   {"Person", "Bob"},
                                                       {"Company", "Acme"}, {"Person", "Ann"},
                                                       {"Person", ""},      {"Company", "Lone"}};
  std::int64_t age = 0;
  for (const auto& [type, name] : nodes) g.nodes.push_back({type, name, age++});
  const auto edge = [&g](std::uint32_t s, std::uint32_t t, const char* type) {
    g.edges.push_back({s, t, type, {}});
  };
  edge(0, 2, "WORKS_AT");
  // Runs from Person to Person, so it is the one row of the range rule for Company. It also gives
  // Bob an outgoing WORKS_AT, which keeps him out of the missing-edge rows.
  edge(1, 0, "WORKS_AT");
  // The two KNOWS edges form a mutual pair. It must be reported once, as 0 | 1, and must not count
  // as the chain 0→1→0 for the transitivity rule.
  edge(0, 1, "KNOWS");
  edge(1, 0, "KNOWS");
  // Two parallel loops on one node: self_loop must still give a single row, and cycle_2step must
  // not pair the node with itself.
  edge(3, 3, "LOOP");
  edge(3, 3, "LOOP");
  // Three parallel edges give the count 3 for parallel_edges and exceed max: 2 in
  // cardinality_violation. The one edge back from node 2 serves as the inverse of all three, so
  // inverse_violation finds nothing for LIKES.
  edge(0, 2, "LIKES");
  edge(0, 2, "LIKES");
  edge(0, 2, "LIKES");
  edge(2, 0, "LIKES");
  // The chain 0→1→3 has no edge 0→3, so transitivity_violation gives exactly 0 | 1 | 3. Adding
  // that edge would empty the case.
  edge(0, 1, "T");
  edge(1, 3, "T");
  return g;
}

// Declares WORKS_AT as Person → Company, although the graph also holds the edge 1→0 between two
// Persons. The direction hints follow this declaration, not the stored edges.
void add_works_at_metadata(DirGraph& graph) {
  records::ConnectionTypeMetadata metadata;
  metadata["WORKS_AT"].source_types = {"Person"};
  metadata["WORKS_AT"].target_types = {"Company"};
  // Replaces the whole table, so WORKS_AT is the only type it knows and LIKES counts as
  // undeclared. The map is filled first because it cannot be changed through the pointer to const.
  graph.declarations.connection_types =
      std::make_shared<const records::ConnectionTypeMetadata>(std::move(metadata));
}

// An empty expected list means that the query succeeds without rows; a failure would show up as
// one "error: " entry.
struct Case {
  const char* name;
  std::string text;
  Texts expected;
};

// Builds a new graph for each backend, so metadata added for one test cannot leak into another.
// The cases of one backend share a graph and run in table order.
void run_cases(std::span<const Case> cases, bool with_metadata = false) {
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Must be declared before the graph so that it is destroyed after it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(rule_graph(), backend, dir);
    // Has to precede the first query, because the direction check of the missing-edge rules
    // depends on these declarations.
    if (with_metadata) add_works_at_metadata(*graph);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(rows_of(*graph, c.text), c.expected);
    }
  }
}

// The queries have no ORDER BY, so the row order is checked too: node rules report nodes in
// ascending order, and the domain rule reports edges in stored order, 0 | 2 before 1 | 0.
TEST(RuleProcedures, FlagNodesPairsAndChains) {
  // cardinality_violation counts outgoing edges: Ann (node 0) has three LIKES out and one in, and
  // her row says 3. A minimum of -3 flags nobody, since no count is below 0. The text '2' sets no
  // maximum; read as a number, it would have flagged node 0. For orphan_node with direction 'out',
  // Acme (node 2) is flagged although WORKS_AT reaches it, because the edge is incoming.
  const Case cases[] = {
      {"orphans of a type, both directions",
       "CALL orphan_node({type: 'Person'}) YIELD node RETURN node.age",
       {"4"}},
      {"outgoing only: nodes with only incoming edges are orphans",
       "CALL orphan_node({type: 'Company', link_type: 'WORKS_AT', direction: 'out'}) YIELD node "
       "RETURN node.age",
       {"2", "5"}},
      {"a link type no edge carries flags every node",
       "CALL orphan_node({type: 'Company', link_type: 'NONE'}) YIELD node RETURN node.age",
       {"2", "5"}},
      {"mutual pair once, from the lower node",
       "CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_a, node_b "
       "RETURN node_a.age, node_b.age",
       {"0 | 1"}},
      {"a self-loop is no two-step cycle",
       "CALL cycle_2step({type: 'Person', edge: 'LOOP'}) YIELD node_a, node_b RETURN node_a",
       {}},
      {"missing outgoing edge",
       "CALL missing_required_edge({type: 'Person', edge: 'WORKS_AT'}) YIELD node "
       "RETURN node.age",
       {"3", "4"}},
      {"missing incoming edge",
       "CALL missing_inbound_edge({type: 'Company', edge: 'WORKS_AT'}) YIELD node "
       "RETURN node.age",
       {"5"}},
      {"below the minimum, with the count",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES', min: 1}) YIELD node, count "
       "RETURN node.age, count",
       {"1 | 0", "3 | 0", "4 | 0"}},
      {"above the maximum: parallel edges count",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES', max: 2}) YIELD node, count "
       "RETURN node.age, count",
       {"0 | 3"}},
      {"neither bound",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES'}) YIELD node, count RETURN node",
       {}},
      {"a negative minimum acts as 0",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES', min: -3}) YIELD node, count "
       "RETURN node",
       {}},
      {"a text maximum is no bound",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES', max: '2'}) YIELD node, count "
       "RETURN node",
       {}},
      {"edges without their inverse",
       "CALL inverse_violation({rel_a: 'WORKS_AT', rel_b: 'WORKS_AT'}) YIELD a, b "
       "RETURN a.age, b.age",
       {"0 | 2", "1 | 0"}},
      {"every edge has its inverse",
       "CALL inverse_violation({rel_a: 'LIKES', rel_b: 'LIKES'}) YIELD a, b RETURN a",
       {}},
      {"a chain without its shortcut",
       "CALL transitivity_violation({rel: 'T'}) YIELD a, b, c RETURN a.age, b.age, c.age",
       {"0 | 1 | 3"}},
      {"a two-node cycle is no chain",
       "CALL transitivity_violation({rel: 'KNOWS'}) YIELD a, b, c RETURN a",
       {}},
      {"range: the target is not of the type",
       "CALL type_range_violation({edge: 'WORKS_AT', expected_target: 'Company'}) "
       "YIELD source, target RETURN source.age, target.age",
       {"1 | 0"}},
      {"domain: every source, in edge order",
       "CALL type_domain_violation({edge: 'WORKS_AT', expected_source: 'Company'}) "
       "YIELD source, target RETURN source.age, target.age",
       {"0 | 2", "1 | 0"}},
      {"the type name compares exactly",
       "CALL type_domain_violation({edge: 'WORKS_AT', expected_source: 'person'}) "
       "YIELD source, target RETURN source.age",
       {"0", "1"}},
      {"two self-loops give one row",
       "CALL self_loop({type: 'Person', edge: 'LOOP'}) YIELD node RETURN node.age",
       {"3"}},
      {"a loop of another type gives none",
       "CALL self_loop({type: 'Person', edge: 'KNOWS'}) YIELD node RETURN node.age",
       {}},
      {"parallel edges of one direction",
       "CALL parallel_edges({edge: 'LIKES'}) YIELD a, b, count RETURN a.age, b.age, count",
       {"0 | 2 | 3"}},
      {"shared titles, each member once",
       "CALL duplicate_title({type: 'Person'}) YIELD node RETURN node.age",
       {"0", "3"}},
      {"distinct ids", "CALL duplicate_id({type: 'Person'}) YIELD node RETURN node.age", {}},
      {"empty text counts as missing",
       "CALL null_property({type: 'Person', property: 'code'}) YIELD node RETURN node.age",
       {"4"}},
      {"a property no node has flags every node",
       "CALL null_property({type: 'Person', property: 'nope'}) YIELD node RETURN node.age",
       {"0", "1", "3", "4"}},
      {"output names follow the aliases",
       "CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_b AS y, node_a AS x "
       "RETURN x.age, y.age",
       {"0 | 1"}},
  };
  // Runs without declared connection types, so the missing-edge rules go straight to the scan
  // here; the direction check has its own test below.
  run_cases(cases);
}

// The rule column holds the text of one of the call's parameters, which tells rows apart when
// results of several calls are combined.
TEST(RuleProcedures, LabelTheRowsOfTheDeclarableRules) {
  // Cardinality is called with both type: 'Person' and edge: 'LIKES', and its label is LIKES, so
  // the edge text wins over the type. The label repeats on each row: both WORKS_AT edges without
  // an inverse carry it. It can be aliased like other columns, as in rule AS r.
  const Case cases[] = {
      {"the edge text",
       "CALL missing_required_edge({type: 'Person', edge: 'WORKS_AT'}) YIELD node, rule "
       "RETURN node.age, rule",
       {"3 | \"WORKS_AT\"", "4 | \"WORKS_AT\""}},
      {"rel_a when there is no edge or rel",
       "CALL inverse_violation({rel_a: 'WORKS_AT', rel_b: 'WORKS_AT'}) YIELD a, b, rule AS r "
       "RETURN r",
       {"\"WORKS_AT\"", "\"WORKS_AT\""}},
      {"the edge text before the type",
       "CALL cardinality_violation({type: 'Person', edge: 'LIKES', max: 2}) "
       "YIELD node, count, rule RETURN rule",
       {"\"LIKES\""}},
      {"rel", "CALL transitivity_violation({rel: 'T'}) YIELD a, b, c, rule RETURN rule", {"\"T\""}},
  };
  run_cases(cases);
}

TEST(RuleProcedures, MalformedCallsFailWithTheirTexts) {
  // Parameters are checked before the YIELD list: the type_range_violation call lacks both
  // expected_target and the target column, and the error names the parameter. The syntax example
  // in the text is built around the missing parameter, not the first one in the list. An unknown
  // type gives a message without the "CALL self_loop" prefix, unlike the others here. For
  // cycle_2step, leaving out node_b fails even though the query never uses it.
  const Case cases[] = {
      {"no configuration",
       "CALL orphan_node() YIELD node RETURN node",
       {"error: CALL orphan_node: missing required parameter 'type'. Use map syntax \u2014 e.g. "
        "CALL orphan_node({type: 'X'}). Accepted parameters \u2014 required: [type], optional: "
        "[link_type, direction]."}},
      {"a declarable rule without parameters and without an ontology",
       "CALL missing_required_edge() YIELD node RETURN node",
       {"error: CALL missing_required_edge: missing required parameter 'type'. Use map syntax "
        "\u2014 e.g. CALL missing_required_edge({type: 'X'}). Accepted parameters \u2014 "
        "required: [type, edge]."}},
      {"not a string",
       "CALL self_loop({type: 5, edge: 'LOOP'}) YIELD node RETURN node",
       {"error: CALL self_loop: parameter 'type' must be a string, got Int64(5)"}},
      {"a column not yielded, after the parameters",
       "CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_a RETURN node_a",
       {"error: CALL cycle_2step: must YIELD 'node_b'. Got [\"node_a\"]."}},
      {"the direction's letter case matters",
       "CALL orphan_node({type: 'Person', direction: 'IN'}) YIELD node RETURN node",
       {"error: CALL orphan_node: invalid direction 'IN'. Use 'in', 'out', or 'both'."}},
      {"an unknown type",
       "CALL self_loop({type: 'Ghost', edge: 'LOOP'}) YIELD node RETURN node",
       {"error: Type 'Ghost' has no nodes in this graph"}},
      {"parameters before the YIELD list",
       "CALL parallel_edges() YIELD a, b, count RETURN a",
       {"error: CALL parallel_edges: missing required parameter 'edge'. Use map syntax \u2014 "
        "e.g. CALL parallel_edges({edge: 'X'}). Accepted parameters \u2014 required: [edge]."}},
      {"the range rule's accepted parameters",
       "CALL type_range_violation({edge: 'WORKS_AT'}) YIELD source RETURN source",
       {"error: CALL type_range_violation: missing required parameter 'expected_target'. Use map "
        "syntax \u2014 e.g. CALL type_range_violation({expected_target: 'X'}). Accepted "
        "parameters \u2014 required: [edge, expected_target]."}},
  };
  // Each backend must give the same text, so a message may not depend on how the graph is stored.
  run_cases(cases);
}

// Without the check the scan would answer a question asked the wrong way round: no Company has an
// outgoing WORKS_AT, so missing_required_edge would flag nodes 2 and 5, rows that look like real
// violations.
TEST(RuleProcedures, MissingEdgeRulesExplainAWrongSideBeforeScanning) {
  // Robot has no nodes in the graph, yet the error is about direction, so this check runs before
  // the one for unknown types. The hint differs by side: a type on the opposite side is sent to
  // the sister procedure, and a type on neither side gets the list of valid types. LIKES is not
  // declared, so that call simply scans: node 2 has an incoming LIKES, node 5 has none and is
  // returned.
  const Case cases[] = {
      {"the type is on the target side",
       "CALL missing_required_edge({type: 'Company', edge: 'WORKS_AT'}) YIELD node RETURN node",
       {"error: DirectionMismatch in CALL missing_required_edge: 'WORKS_AT' flows [\"Person\"] "
        "\u2192 [\"Company\"] \u2014 'Company' is on the target side. Use missing_inbound_edge "
        "with the same parameters instead."}},
      {"the type is on the source side",
       "CALL missing_inbound_edge({type: 'Person', edge: 'WORKS_AT'}) YIELD node RETURN node",
       {"error: DirectionMismatch in CALL missing_inbound_edge: 'WORKS_AT' flows [\"Person\"] "
        "\u2192 [\"Company\"] \u2014 'Person' is on the source side. Use missing_required_edge "
        "with the same parameters instead."}},
      {"the type is on neither side",
       "CALL missing_required_edge({type: 'Robot', edge: 'WORKS_AT'}) YIELD node RETURN node",
       {"error: DirectionMismatch in CALL missing_required_edge: 'WORKS_AT' flows [\"Person\"] "
        "\u2192 [\"Company\"] \u2014 'Robot' isn't a source type for this edge. Set type to one "
        "of [\"Person\"], or pick a different edge."}},
      {"incoming, neither side",
       "CALL missing_inbound_edge({type: 'Robot', edge: 'WORKS_AT'}) YIELD node RETURN node",
       {"error: DirectionMismatch in CALL missing_inbound_edge: 'WORKS_AT' flows [\"Person\"] "
        "\u2192 [\"Company\"] \u2014 'Robot' isn't a target type for this edge. Set type to one "
        "of [\"Company\"], or pick a different edge."}},
      {"the right side scans",
       "CALL missing_required_edge({type: 'Person', edge: 'WORKS_AT'}) YIELD node "
       "RETURN node.age",
       {"3", "4"}},
      {"a connection type the metadata does not know gives no hint",
       "CALL missing_inbound_edge({type: 'Company', edge: 'LIKES'}) YIELD node RETURN node.age",
       {"5"}},
  };
  // The flag adds the WORKS_AT declaration; without it the mismatch cases would scan or fail on
  // the unknown type.
  run_cases(cases, /*with_metadata=*/true);
}

TEST(RuleProcedures, IdsOfDifferentKindsAreNotDuplicates) {
  // Built as a container directly, because the cases need ids of chosen kinds, null among them.
  // The second argument of add is the age, set to the node's position so that rows can be read as
  // node numbers.
  fixtures::ContainerDescription g;
  const auto add = [&g](Value id, std::int64_t age) {
    g.nodes.push_back(fixtures::ContainerNode{
        std::move(id), Value::string("t"), "Item", {{"age", Value::int64(age)}}});
  };
  add(Value::int64(7), 0);
  // Prints like the integer 7 but is of another kind, so it must not join the group of nodes 0 and
  // 2.
  add(Value::string("7"), 1);
  add(Value::int64(7), 2);
  add(Value::string("x"), 3);
  // Two null ids do not form a duplicate group: nodes 4 and 5 are missing from the expected rows.
  add(Value::null(), 4);
  add(Value::null(), 5);
  auto graph = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  ASSERT_TRUE(graph.has_value());
  // The first star unwraps the load result and the second the shared pointer; the assertion above
  // must come first, as unwrapping a failed result is not allowed.
  EXPECT_EQ(rows_of(**graph, "CALL duplicate_id({type: 'Item'}) YIELD node RETURN node.age"),
            (Texts{"0", "2"}));
}

TEST(RuleParams, ReadersAndSmallOperations) {
  // The keys "k" and "to" are left out on purpose, since the missing-parameter messages below
  // depend on their absence.
  PropMap params;
  prop_map_set(params, "lat", Value::string("x"));
  prop_map_set(params, "lon", Value::float64(2.5));
  prop_map_set(params, "from", Value::int64(3));
  // The hint starts with a blank because it is appended to a finished sentence.
  EXPECT_EQ(accepted_parameters_hint("parallel_edges"),
            " Accepted parameters \u2014 required: [edge].");
  // A procedure without an entry gives empty text, so appending the hint leaves the message
  // unchanged.
  EXPECT_EQ(accepted_parameters_hint("pagerank"), "");
  // The reader takes no procedure name, so its message always says tn_knn. Using it for another
  // procedure would give a misleading text.
  EXPECT_EQ(required_numeric_param(params, "lat").error(),
            "CALL tn_knn: parameter 'lat' must be numeric, got String(\"x\")");
  EXPECT_EQ(required_numeric_param(params, "lon").value(), 2.5);
  // The hint lists k as optional, yet this reader fails when it is absent. A caller that wants a
  // default must check for the key before calling.
  EXPECT_EQ(required_numeric_param(params, "k").error(),
            "CALL tn_knn: missing required parameter 'k'. Accepted parameters \u2014 required: "
            "[lat, lon, target_type], optional: [k].");
  // The revision reader likewise has its procedure name, rev_diff, built into its texts. Besides
  // absence it refuses other kinds: the integer 3 is not turned into text.
  EXPECT_EQ(required_revision_param(params, "to").error(),
            "CALL rev_diff: missing required parameter 'to'. Use map syntax \u2014 e.g. CALL "
            "rev_diff({from: 'v1', to: 'v2'}).");
  EXPECT_EQ(required_revision_param(params, "from").error(),
            "CALL rev_diff: parameter 'from' must be a string, got Int64(3)");
  // Each item pairs a procedure column with an optional alias; the second name contains a quote to
  // test the escaping in the message.
  const std::vector<YieldItem> yields = {{"node", std::string("n")}, {"a\"b", std::nullopt}};
  // The lookup goes by the column name but returns the alias, the name under which the rest of the
  // query knows the column.
  EXPECT_EQ(required_yield_column(yields, "p", "node").value(), "n");
  // The error lists the original column names, so it shows "node" and not its alias "n", with
  // inner quotes escaped.
  EXPECT_EQ(required_yield_column(yields, "p", "x").error(),
            "CALL p: must YIELD 'x'. Got [\"node\", \"a\\\"b\"].");
  EXPECT_EQ(required_yield_column({}, "p", "x").error(), "CALL p: must YIELD 'x'. Got [].");
  const std::vector<Value> list = {Value::int64(1), Value::string("a"), Value::string("b")};
  // The position is zero-based and counts the items that are not text: "b" is at 2, not at 1 as it
  // would be among the texts alone.
  EXPECT_EQ(list_position_of_string(list, "b"), std::optional<std::size_t>(2));
  EXPECT_EQ(list_position_of_string(std::vector<Value>{Value::int64(1), Value::int64(2)}, "a"),
            std::nullopt);
}

TEST(RuleParams, IntegerParameterNeverFails) {
  struct IntCase {
    Value value;
    std::int64_t expected;
  };
  // Floats are cut toward zero, so 2.9 gives 2 and -0.5 gives 0. NaN gives 0, and values beyond 64
  // bits stop at the nearest limit, which has to be settled before the cast because C++ leaves an
  // out-of-range cast undefined. Text and lists take the fallback 9, even text that reads as a
  // number.
  const IntCase cases[] = {
      {Value::float64(2.9), 2},
      {Value::float64(-0.5), 0},
      {Value::float64(std::nan("")), 0},
      {Value::float64(1e300), std::numeric_limits<std::int64_t>::max()},
      {Value::float64(-1e300), std::numeric_limits<std::int64_t>::min()},
      {Value::int64(-4), -4},
      {Value::string("3"), 9},
      {Value::list({Value::int64(1)}), 9},
  };
  for (const IntCase& c : cases) {
    // The cases have no names, so the value itself labels a failure.
    SCOPED_TRACE(format_value(c.value, kTimestampFormatSeconds));
    PropMap params;
    prop_map_set(params, "n", c.value);
    EXPECT_EQ(param_int_or(params, "n", 9), c.expected);
  }
  // An absent key takes the same fallback as a value of the wrong kind, so callers cannot tell the
  // two apart from the result.
  EXPECT_EQ(param_int_or(PropMap{}, "n", 9), 9);
}

}  // namespace
}  // namespace rule_procedures_tests
}  // namespace tarnel::engine::cypher
