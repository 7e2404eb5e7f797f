// The ontology procedures through the read entry: the audit scorecard and its axes, the two
// property-violation listings, the no-parameter form of the declarable rules, their refusals, and
// the row ceiling of the rule procedures.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/records/type_maps.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace ontology_procedures_tests {
namespace {

using Texts = std::vector<std::string>;
using procedure_test::rows_of;

using Case = procedure_test::QueryCase;
using procedure_test::run_cases;

// Persons Ann (0) and Bob (1, no name, a text age), Company Acme (2), Supplier Sup (3), Vendor
// Ven (4), Employee Eve (5, an Employee is a Person) and Robot R2 (6).
//   WORKS_AT: Ann→Acme twice, Bob→Acme without `since`, Eve→Ann with a text `since`.
//   SUPPLIES: Sup→Acme without price and with a text qty, Ven→Acme, R2→Acme.
//   KNOWS: Ann→Bob, Bob→Ann, Eve→Ann.   PART_OF: R2→Ven, Ven→Sup.
std::shared_ptr<DirGraph> ontology_graph(std::vector<std::string> metadata) {
  // Nodes are pushed in index order and edges refer to those indexes, so a new node belongs at the
  // end; one put in between would shift the endpoints of the edges below.
  fixtures::ContainerDescription g;
  using Props = std::vector<std::pair<std::string, Value>>;
  // The ids run from 1 and are thus one higher than the indexes. The title is separate from the
  // `name` property, so Bob can lack a name and still be told apart by `node.title` in the
  // expected rows.
  const auto node = [&g](std::int64_t id, const char* title, const char* type, Props props) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(id), Value::string(title), type, std::move(props)});
  };
  node(1, "Ann", "Person", {{"name", Value::string("Ann")}, {"age", Value::int64(30)}});
  node(2, "Bob", "Person", {{"age", Value::string("old")}});
  node(3, "Acme", "Company", {{"name", Value::string("Acme")}});
  node(4, "Sup", "Supplier", {});
  node(5, "Ven", "Vendor", {});
  node(6, "Eve", "Employee", {{"name", Value::string("Eve")}, {"age", Value::int64(41)}});
  node(7, "R2", "Robot", {});
  // `s` and `t` are node indexes, not ids: 0 is Ann, whose id is 1.
  const auto edge = [&g](std::uint32_t s, std::uint32_t t, const char* type, Props props) {
    g.edges.push_back(fixtures::ContainerEdge{s, t, type, std::move(props)});
  };
  edge(0, 2, "WORKS_AT", {{"since", Value::int64(2020)}});
  edge(0, 2, "WORKS_AT", {{"since", Value::int64(2021)}});
  edge(1, 2, "WORKS_AT", {});
  edge(5, 0, "WORKS_AT", {{"since", Value::string("x")}});
  edge(3, 2, "SUPPLIES", {{"qty", Value::string("many")}});
  edge(4, 2, "SUPPLIES", {{"price", Value::int64(3)}, {"qty", Value::int64(2)}});
  edge(6, 2, "SUPPLIES", {{"price", Value::int64(1)}});
  edge(0, 1, "KNOWS", {});
  edge(1, 0, "KNOWS", {});
  edge(5, 0, "KNOWS", {});
  edge(6, 4, "PART_OF", {});
  edge(4, 3, "PART_OF", {});
  // Each entry is the text of one JSON member, a quoted key with its value and no braces around
  // the pair. An empty list gives a graph without an ontology.
  g.extra_metadata = std::move(metadata);
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// Person carries the only checks here; Employee inherits them by being a descendant, so Eve is
// examined under Person. The override gives Person's two checks different severities: "warn" for
// required properties, "error" for property types.
const std::string kClasses =
    R"("classes":{"Agent":{},"Person":{"is_a":"Agent","required_properties":["name"],)"
    R"("property_types":{"age":"int"},"enforcement":"warn",)"
    R"("enforcement_overrides":{"property_types":"error"}},"Employee":{"is_a":"Person"},)"
    R"("Vendor":{},"Supplier":{"is_a":"Vendor"}})";
// SUPPLIES, KNOWS and PART_OF set no enforcement, and their checks are reported as "advisory". The
// exemption names Vendor but reaches Supplier as well, through `is_a`. The graph has no KNOWN_BY
// edge, so each KNOWS edge breaks the inverse rule.
const std::string kRelationships =
    R"("relationships":{)"
    R"("WORKS_AT":{"domain":"Person","range":"Company","required":true,)"
    R"("required_properties":["since"],"property_types":{"since":"int"},)"
    R"("cardinality":{"max":1},"enforcement":"error","enforcement_overrides":{"range":"warn"}},)"
    R"("SUPPLIES":{"domain":"Vendor","required_properties":["price"],)"
    R"("property_types":{"qty":"int"},"exempt":{"required_properties":["Vendor"]}},)"
    R"("KNOWS":{"inverse_name":"KNOWN_BY","inverse_enforced":true,"symmetric":true},)"
    R"("PART_OF":{"transitive":true}})";

// Joins the two members into one `ontology` object. They are kept apart because each is a complete
// member, so the comma between them is added here.
std::shared_ptr<DirGraph> full_ontology_graph() {
  return ontology_graph({R"("ontology":{)" + kClasses + "," + kRelationships + "}"});
}

// Rows come by relationship name, then in the fixed order of the check kinds, and the class checks
// follow. `total` is what a check examines: the edges of the type for most edge checks, but nodes
// for `required` and `cardinality`. WORKS_AT thus has 4 edges for `range` and 3 nodes for
// `cardinality`, where Ann's two edges make 1 violation. The percentage is rounded to one decimal
// before it is printed with two: 1 of 3 becomes 33.3 and shows as 33.30.
TEST(OntologyAudit, ScoresEveryDeclaredCheckEdgesFirst) {
  const auto graph = full_ontology_graph();
  // Sup lacks a price, but the exemption moves it from `violations` to `exempted`, so the row
  // reads 0 and 1. With an axis, a check splits into one row per value: the 3 inverse violations
  // become Employee 1 (Eve) and Person 2 (Ann and Bob). A check without violations keeps a single
  // row with 0 and a null class. On the property axis, the checks that concern no property have a
  // null there, which the WHERE drops.
  const Case cases[] = {
      {"no axis",
       "CALL ontology_audit() YIELD entity_kind, rule, severity, violations, exempted, total, "
       "pct, domain_class, property "
       "RETURN entity_kind, rule, severity, violations, exempted, total, pct, domain_class, "
       "property",
       {
           R"("edge" | "KNOWS.inverse" | "advisory" | 3 | 0 | 3 | 100.00 | NULL | NULL)",
           R"("edge" | "KNOWS.symmetric" | "advisory" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
           R"("edge" | "PART_OF.transitive" | "advisory" | 1 | 0 | 2 | 50.00 | NULL | NULL)",
           R"("edge" | "SUPPLIES.domain" | "advisory" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
           R"("edge" | "SUPPLIES.required_properties" | "advisory" | 0 | 1 | 3 | 0.00 | NULL | NULL)",
           R"("edge" | "SUPPLIES.property_types" | "advisory" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
           R"("edge" | "WORKS_AT.domain" | "error" | 0 | 0 | 4 | 0.00 | NULL | NULL)",
           R"("edge" | "WORKS_AT.range" | "warn" | 1 | 0 | 4 | 25.00 | NULL | NULL)",
           R"("edge" | "WORKS_AT.required" | "error" | 0 | 0 | 3 | 0.00 | NULL | NULL)",
           R"("edge" | "WORKS_AT.required_properties" | "error" | 1 | 0 | 4 | 25.00 | NULL | NULL)",
           R"("edge" | "WORKS_AT.property_types" | "error" | 1 | 0 | 4 | 25.00 | NULL | NULL)",
           R"("edge" | "WORKS_AT.cardinality" | "error" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
           R"("node" | "Person.required_properties" | "warn" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
           R"("node" | "Person.property_types" | "error" | 1 | 0 | 3 | 33.30 | NULL | NULL)",
       }},
      {"by the class of the domain-side node",
       "CALL ontology_audit({by: 'domain_class'}) YIELD rule, violations, domain_class "
       "RETURN rule, violations, domain_class",
       {
           R"("KNOWS.inverse" | 1 | "Employee")",
           R"("KNOWS.inverse" | 2 | "Person")",
           R"("KNOWS.symmetric" | 1 | "Employee")",
           R"("PART_OF.transitive" | 1 | "Robot")",
           R"("SUPPLIES.domain" | 1 | "Robot")",
           R"("SUPPLIES.required_properties" | 0 | NULL)",
           R"("SUPPLIES.property_types" | 1 | "Supplier")",
           R"("WORKS_AT.domain" | 0 | NULL)",
           R"("WORKS_AT.range" | 1 | "Employee")",
           R"("WORKS_AT.required" | 0 | NULL)",
           R"("WORKS_AT.required_properties" | 1 | "Person")",
           R"("WORKS_AT.property_types" | 1 | "Employee")",
           R"("WORKS_AT.cardinality" | 1 | "Person")",
           R"("Person.required_properties" | 1 | "Person")",
           R"("Person.property_types" | 1 | "Person")",
       }},
      {"by property",
       "CALL ontology_audit({by: 'property'}) YIELD rule, violations, exempted, property "
       "WITH rule, violations, exempted, property WHERE property IS NOT NULL "
       "RETURN rule, violations, exempted, property",
       {
           R"("SUPPLIES.required_properties" | 0 | 1 | "price")",
           R"("SUPPLIES.property_types" | 1 | 0 | "qty")",
           R"("WORKS_AT.required_properties" | 1 | 0 | "since")",
           R"("WORKS_AT.property_types" | 1 | 0 | "since")",
           R"("Person.required_properties" | 1 | 0 | "name")",
           R"("Person.property_types" | 1 | 0 | "age")",
       }},
      {"only yielded columns, under their aliases",
       "CALL ontology_audit() YIELD rule AS r RETURN r LIMIT 1",
       {R"("KNOWS.inverse")"}},
  };
  run_cases(*graph, cases);
}

// `age` is listed twice among the required properties, yet it gives one row on the property axis.
// Bob's text age counts as present, since this check asks only whether a value exists; his missing
// name is the one violation among the three persons.
TEST(OntologyAudit, SplitsAClassCheckByTheTypesItCovers) {
  const auto graph = ontology_graph({R"("ontology":{"classes":{"Agent":{},)"
                                     R"("Person":{"is_a":"Agent","required_properties":["age",)"
                                     R"("name","age"]},"Employee":{"is_a":"Person"}}})"});
  // Eve is covered by the check but passes it, so the class axis has no Employee row. An ontology
  // that declares no relationships gives empty results for the rules and the edge listing, unlike
  // a graph with no ontology at all, which is an error.
  const Case cases[] = {
      {"the whole class",
       "CALL ontology_audit() YIELD entity_kind, rule, violations, total, pct "
       "RETURN entity_kind, rule, violations, total, pct",
       {R"("node" | "Person.required_properties" | 1 | 3 | 33.30)"}},
      {"per type",
       "CALL ontology_audit({by: 'domain_class'}) YIELD violations, domain_class "
       "RETURN violations, domain_class",
       {R"(1 | "Person")"}},
      {"per property, in name order",
       "CALL ontology_audit({by: 'property'}) YIELD violations, property "
       "RETURN violations, property",
       {R"(0 | "age")", R"(1 | "name")"}},
      {"an ontology with classes only has no rows for the declarable rules",
       "CALL missing_required_edge() YIELD node RETURN node",
       {}},
      {"nor for the edge listing", "CALL edge_property_violation() YIELD source RETURN source", {}},
  };
  run_cases(*graph, cases);
}

// An axis value of another kind is refused with the same message as an unknown word, and is shown
// there as text: the number 3 appears as '3'.
TEST(OntologyAudit, RefusesBadParametersAndAMissingOntology) {
  const auto graph = full_ontology_graph();
  const Case cases[] = {
      {"an unknown axis value",
       "CALL ontology_audit({by: 'class'}) YIELD rule RETURN rule",
       {"error: CALL ontology_audit(): invalid 'by' value 'class'. Valid values: domain_class, "
        "property."}},
      {"an axis that is no text",
       "CALL ontology_audit({by: 3}) YIELD rule RETURN rule",
       {"error: CALL ontology_audit(): invalid 'by' value '3'. Valid values: domain_class, "
        "property."}},
      {"an unknown key",
       "CALL ontology_audit({axis: 'property'}) YIELD rule RETURN rule",
       {"error: CALL ontology_audit(): unknown parameter 'axis'. The only accepted parameter is "
        "{by: 'domain_class' | 'property'}."}},
  };
  run_cases(*graph, cases);
  // This graph has the same nodes and edges but no ontology, so the errors below depend on the
  // declarations alone.
  const auto bare = ontology_graph({});
  // The last case breaks both rules at once, with a parameter and no ontology, and the parameter
  // is what gets reported. That fixes the order of the two checks.
  const Case empty[] = {
      {"the audit",
       "CALL ontology_audit() YIELD rule RETURN rule",
       {"error: ontology_audit: no ontology declared \u2014 define one with define_ontology()"}},
      {"the node listing",
       "CALL node_property_violation() YIELD node RETURN node",
       {"error: node_property_violation: no ontology declared \u2014 define one with "
        "define_ontology()"}},
      {"the edge listing",
       "CALL edge_property_violation() YIELD source RETURN source",
       {"error: edge_property_violation: no ontology declared \u2014 define one with "
        "define_ontology()"}},
      {"parameters come before the ontology",
       "CALL edge_property_violation({x: 1}) YIELD source RETURN source",
       {"error: CALL edge_property_violation takes no parameters \u2014 it lists the flagged "
        "edges of every declaration carrying required_properties or property_types."}},
  };
  run_cases(*bare, empty);
}

// The listings give a row for each failing node or edge under each check, so Bob appears twice,
// once for his missing name and once for his text age. `properties` holds the failing names as a
// list and `property` holds a single one.
TEST(OntologyPropertyViolations, ListFailingNodesAndEdges) {
  const auto graph = full_ontology_graph();
  // An exempted edge is still listed, with `exempt` true, although the audit leaves it out of its
  // violations. Sup's edge shows both outcomes: exempt for the missing price, not exempt for the
  // text `qty`, because the exemption is declared for required properties only.
  const Case cases[] = {
      {"nodes, per class and check",
       "CALL node_property_violation() YIELD node, class, check, property, properties "
       "RETURN node.title, class, check, property, properties",
       {R"("Bob" | "Person" | "required_properties" | "name" | ["name"])",
        R"("Bob" | "Person" | "property_types" | "age" | ["age"])"}},
      {"parameters are refused even with an ontology",
       "CALL node_property_violation({class: 'Person'}) YIELD node RETURN node",
       {"error: CALL node_property_violation takes no parameters \u2014 it reads class "
        "declarations."}},
      {"edges: exempt only under the check that lists the class",
       "CALL edge_property_violation() YIELD source, target, relationship, check, property, "
       "properties, exempt "
       "RETURN source.title, target.title, relationship, check, property, properties, exempt",
       {R"("Sup" | "Acme" | "SUPPLIES" | "required_properties" | "price" | ["price"] | true)",
        R"("Sup" | "Acme" | "SUPPLIES" | "property_types" | "qty" | ["qty"] | false)",
        R"("Bob" | "Acme" | "WORKS_AT" | "required_properties" | "since" | ["since"] | false)",
        R"("Eve" | "Ann" | "WORKS_AT" | "property_types" | "since" | ["since"] | false)"}},
  };
  run_cases(*graph, cases);
}

// The two nodes are opposites: the first has an id and no stored `code`, the second a stored
// `code` and no id. With the alias, `code` stands for the id, so the first passes and the second
// is reported. Reading the stored property instead would swap the result.
TEST(OntologyPropertyViolations, ADeclaredIdFieldReadsTheNodesId) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(1), Value::string("with id"), "Item", {}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::null(), Value::string("stored code only"), "Item", {{"code", Value::string("x")}}});
  // The alias and the ontology are separate metadata members; the class declaration uses the alias
  // name `code` like any other property.
  g.extra_metadata = {R"("id_field_aliases":{"Item":"code"})",
                      R"("ontology":{"classes":{"Item":{"required_properties":["code"]}}})"};
  auto graph = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  ASSERT_TRUE(graph.has_value());
  EXPECT_EQ(rows_of(**graph,
                    "CALL node_property_violation() YIELD node, property "
                    "RETURN node.title, property"),
            (Texts{R"("stored code only" | "code")"}));
}

// Called without parameters, a rule runs once for each declaration that enables it, and its label
// joins the relationship and the check, as in "KNOWS.inverse". Called with parameters, it ignores
// the declarations and its label is the edge type alone.
TEST(DeclarableRules, WithoutParametersRunEveryDeclaration) {
  const auto graph = full_ontology_graph();
  // Inverse violations are 3 because no KNOWN_BY edge exists; the symmetric one is Eve to Ann, as
  // Ann has no KNOWS edge back to her. R2 to Ven to Sup lacks the direct edge from R2 to Sup. In
  // the last case Person is the expected target, so the three edges into Acme are reported, Ann's
  // parallel pair as two rows, and Eve's edge to Ann passes.
  const Case cases[] = {
      {"inverse rows, then symmetric rows, labelled per declaration",
       "CALL inverse_violation() YIELD a, b, rule RETURN a.title, b.title, rule",
       {R"("Ann" | "Bob" | "KNOWS.inverse")", R"("Bob" | "Ann" | "KNOWS.inverse")",
        R"("Eve" | "Ann" | "KNOWS.inverse")", R"("Eve" | "Ann" | "KNOWS.symmetric")"}},
      {"a declared class admits its descendants",
       "CALL type_domain_violation() YIELD source, target, rule "
       "RETURN source.title, target.title, rule",
       {R"("R2" | "Acme" | "SUPPLIES.domain")"}},
      {"range",
       "CALL type_range_violation() YIELD source, target RETURN source.title, target.title",
       {R"("Eve" | "Ann")"}},
      {"cardinality",
       "CALL cardinality_violation() YIELD node, count, rule "
       "RETURN node.title, count, rule",
       {R"("Ann" | 2 | "WORKS_AT.cardinality")"}},
      {"required, over every class of the domain",
       "CALL missing_required_edge() YIELD node RETURN node",
       {}},
      {"transitive",
       "CALL transitivity_violation() YIELD a, b, c, rule RETURN a.title, b.title, c.title, rule",
       {R"("R2" | "Ven" | "Sup" | "PART_OF.transitive")"}},
      {"without the rule column the rows carry no label",
       "CALL transitivity_violation() YIELD a, b, c RETURN c.title",
       {R"("Sup")"}},
      {"the rule's own YIELD check",
       "CALL type_domain_violation() YIELD source RETURN source",
       {"error: CALL type_domain_violation: must YIELD 'target'. Got [\"source\"]."}},
      {"with parameters the rule runs as called",
       "CALL type_range_violation({edge: 'WORKS_AT', expected_target: 'Person'}) "
       "YIELD source, target, rule RETURN source.title, rule",
       {R"("Ann" | "WORKS_AT")", R"("Ann" | "WORKS_AT")", R"("Bob" | "WORKS_AT")"}},
  };
  run_cases(*graph, cases);
}

// A declared domain none of whose nodes has the edge yet, so that the connection type's metadata
// lists other source types: the declared check reports every node of the domain (the audit counts
// them), while a hand-written call for that type still gets the direction hint.
TEST(DeclarableRules, ADomainWithoutAnyEdgeIsReportedNotRedirected) {
  // The domain is Person, widened to Employee, and none of Ann, Bob and Eve supplies anything. The
  // suppliers are of other types, so the same declaration fails both ways: 3 of 3 edges break
  // `domain` and 3 of 3 nodes break `required`.
  const auto graph =
      ontology_graph({R"("ontology":{"classes":{"Person":{},"Employee":{"is_a":"Person"}},)"
                      R"("relationships":{"SUPPLIES":{"domain":"Person","required":true}}})"});
  ASSERT_NE(graph, nullptr);
  // The source types are set by hand and leave out Person, since the direction hint is built from
  // them: its message quotes these lists.
  records::ConnectionTypeMetadata metadata;
  metadata["SUPPLIES"].source_types = {"Robot", "Supplier", "Vendor"};
  metadata["SUPPLIES"].target_types = {"Company"};
  // The declarations hold a pointer to constant metadata, so the map is filled first and then
  // replaces the former one as a whole.
  graph->declarations.connection_types =
      std::make_shared<const records::ConnectionTypeMetadata>(std::move(metadata));
  const Case cases[] = {
      {"the no-parameter form",
       "CALL missing_required_edge() YIELD node, rule RETURN node.title, rule",
       {R"("Ann" | "SUPPLIES.required")", R"("Bob" | "SUPPLIES.required")",
        R"("Eve" | "SUPPLIES.required")"}},
      {"the audit",
       "CALL ontology_audit() YIELD rule, violations, total RETURN rule, violations, total",
       {R"("SUPPLIES.domain" | 3 | 3)", R"("SUPPLIES.required" | 3 | 3)"}},
      {"a hand-written call",
       "CALL missing_required_edge({type: 'Person', edge: 'SUPPLIES'}) YIELD node RETURN node",
       {"error: DirectionMismatch in CALL missing_required_edge: 'SUPPLIES' flows [\"Robot\", "
        "\"Supplier\", \"Vendor\"] \u2192 [\"Company\"] \u2014 'Person' isn't a source type for "
        "this edge. Set type to one of [\"Robot\", \"Supplier\", \"Vendor\"], or pick a "
        "different edge."}},
  };
  run_cases(*graph, cases);
}

// The budget applies to the call as a whole, not to each declaration: KNOWS gives 3 inverse rows
// and 1 symmetric row, and neither part alone exceeds 3, but their sum of 4 does.
TEST(RuleRowCeiling, ACallPastItsBudgetFailsWithTheFullCount) {
  const auto graph = full_ontology_graph();
  ExecuteOptions options;
  options.max_work_units = 3;
  EXPECT_EQ(rows_of(*graph, "CALL inverse_violation() YIELD a, b RETURN a", options),
            (Texts{"error: Query produced 4 work units while executing CALL inverse_violation, "
                   "exceeding the max_work_units budget of 3. Add a LIMIT clause or raise "
                   "max_work_units."}));
  // The form with parameters has the same ceiling. No NONE edge exists, so each of the 4 WORKS_AT
  // edges is a violation. The message says 4 and not 3, which shows that counting goes on after
  // the budget of 2 is passed.
  options.max_work_units = 2;
  EXPECT_EQ(
      rows_of(*graph,
              "CALL inverse_violation({rel_a: 'WORKS_AT', rel_b: 'NONE'}) YIELD a, b RETURN a",
              options),
      (Texts{"error: Query produced 4 work units while executing CALL inverse_violation, "
             "exceeding the max_work_units budget of 2. Add a LIMIT clause or raise "
             "max_work_units."}));
  // A result exactly as large as the budget is allowed, and the aggregate sees all 4 rows.
  options.max_work_units = 4;
  EXPECT_EQ(rows_of(*graph, "CALL inverse_violation() YIELD a, b RETURN count(*)", options),
            (Texts{"4"}));
}

// The checks on every storage backend, with an ontology set on the opened graph.
TEST(OntologyAudit, AnswersAlikeOnEveryBackend) {
  // The third value of a node is its age, which differs between the three nodes and so identifies
  // the endpoints in the edge listing.
  match_test::Graph g;
  g.nodes = {{"Person", "Ann", 1}, {"Person", "Bob", 2}, {"Company", "Acme", 3}};
  // The first edge passes each check. Bob's edge to Ann has a Person as its target and no `since`,
  // so it fails `range` and `required_properties`. Bob's edge to Acme has a text `since` and fails
  // `property_types`. Each edge check thus counts 1 of 3.
  g.edges = {{0, 2, "WORKS_AT", {{"since", Value::int64(1)}}},
             {1, 0, "WORKS_AT", {}},
             {1, 2, "WORKS_AT", {{"since", Value::string("x")}}}};
  records::OntologyStore ontology;
  records::RelationshipDecl works_at;
  works_at.range = "Company";
  works_at.required_properties = {"since"};
  works_at.property_types = {{"since", "int"}};
  ontology.relationships["WORKS_AT"] = works_at;
  records::ClassDecl person;
  // Neither person has an `email`, so both fail: 2 of 2.
  person.required_properties = {"email", "name"};
  ontology.classes["Person"] = person;
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Declared before the graph, so the directory is destroyed after it on each pass of the loop.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    // The ontology is copied for each backend, so the graphs share no declarations and the loop's
    // passes stay independent.
    graph->declarations.ontology = std::make_shared<const records::OntologyStore>(ontology);
    EXPECT_EQ(
        rows_of(*graph,
                "CALL ontology_audit() YIELD rule, violations, total "
                "RETURN rule, violations, total"),
        (Texts{R"("WORKS_AT.range" | 1 | 3)", R"("WORKS_AT.required_properties" | 1 | 3)",
               R"("WORKS_AT.property_types" | 1 | 3)", R"("Person.required_properties" | 2 | 2)"}));
    // Bob is the source in both rows: age 2 to age 1 is his edge to Ann, age 2 to age 3 his edge
    // to Acme. The rows follow the order of the checks.
    EXPECT_EQ(rows_of(*graph,
                      "CALL edge_property_violation() YIELD source, target, check "
                      "RETURN source.age, target.age, check"),
              (Texts{R"(2 | 1 | "required_properties")", R"(2 | 3 | "property_types")"}));
    // A graph whose interner lacks its node types cannot name an endpoint's class: the range
    // check fails at the first WORKS_AT target, a Company.
    graph->interner = StringInterner();
    // This query has to come last, because the graph can no longer name its types. The expected
    // key is computed from "Company" and not written as a number, so the test does not depend on
    // how keys are derived.
    EXPECT_EQ(rows_of(*graph, "CALL ontology_audit({by: 'domain_class'}) YIELD rule RETURN rule"),
              (Texts{fmt::format("error: InternedKey {} not found in StringInterner (0 entries)",
                                 InternedKey::of("Company").value())}));
  }
}

}  // namespace
}  // namespace ontology_procedures_tests
}  // namespace tarnel::engine::cypher
