// How the ontology procedures read declarations: enabled checks, class widening, property lists,
// declared type names, and the row sink of the rule procedures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/procedures/declared_checks.h"
#include "engine/graph/cypher/procedures/ontology_declarations.h"
#include "engine/graph/cypher/procedures/ontology_property_checks.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"
#include "engine/graph/cypher/procedures/value_type_match.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace ontology_declarations_tests {
namespace {

using Names = std::vector<std::string>;

// A declaration that sets nothing but its parent, so the widening tests depend on the `is_a` links
// alone.
records::ClassDecl class_is_a(std::string parent) {
  records::ClassDecl decl;
  decl.is_a = std::move(parent);
  return decl;
}

// The kinds come back in one fixed order, whatever order the fields are set in: `transitive` is
// set first below and is listed last.
TEST(OntologyDeclarations, EnabledChecksFollowTheDeclaredFields) {
  records::RelationshipDecl none;
  EXPECT_TRUE(declared_check_kinds(none).empty());

  // A named inverse alone enables no check; `inverse_enforced` must be set too, as it is in `all`.
  records::RelationshipDecl unenforced;
  unenforced.inverse_name = "BACK";
  EXPECT_TRUE(declared_check_kinds(unenforced).empty());

  records::RelationshipDecl all;
  all.transitive = true;
  all.symmetric = true;
  all.inverse_name = "BACK";
  all.inverse_enforced = true;
  // A cardinality without bounds still counts as declared and enables its check.
  all.cardinality = records::CardinalityDecl{};
  all.property_types = {{"p", "int"}};
  all.required_properties = {"q"};
  all.required = true;
  all.range = "R";
  all.domain = "D";
  std::vector<std::string_view> names;
  for (const CheckKind kind : declared_check_kinds(all)) {
    names.push_back(relationship_check_name(kind));
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "domain", "range", "required", "required_properties", "property_types",
                       "cardinality", "inverse", "symmetric", "transitive"}));
}

// The links form the chain E, D, C, and F hangs under Ghost, which has no entry of its own.
// Widening starts with the class asked for and then adds the declared classes that reach it
// through their ancestors.
TEST(OntologyDeclarations, ClassesWidenToTheirDeclaredDescendants) {
  const records::ClassMap classes = {
      {"C", {}}, {"E", class_is_a("D")}, {"D", class_is_a("C")}, {"F", class_is_a("Ghost")}};
  struct Case {
    const char* name;
    std::string class_name;
    Names expected;
  };
  const Case cases[] = {
      {"descendants in name order", "C", {"C", "D", "E"}},
      {"a leaf widens to itself", "E", {"E"}},
      {"an undeclared class widens to itself and its declared children", "Ghost", {"Ghost", "F"}},
      {"a name nothing declares", "Nobody", {"Nobody"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(class_with_descendants(classes, c.class_name), c.expected);
  }
  // Ancestors run from the nearest parent upwards and leave out the class itself.
  EXPECT_EQ(node_type_ancestors(classes, "E"), (Names{"D", "C"}));
  // Each name is widened in turn and the results are joined without removing repeats: E gives E, D
  // gives D and E, so E appears twice.
  EXPECT_EQ(widened_class_names(Names{"E", "D"}, classes), (Names{"E", "D", "E"}));
  EXPECT_EQ(class_type_names(Names{}, classes), Names{});

  // A cycle of is_a links ends after as many steps as there are classes.
  const records::ClassMap cycle = {{"A", class_is_a("B")}, {"B", class_is_a("A")}};
  // Two classes allow two steps: from A to B, then from B back to A. A is therefore its own
  // ancestor, which is why widening it lists A twice, first as the class asked for and again as a
  // descendant.
  EXPECT_EQ(node_type_ancestors(cycle, "A"), (Names{"B", "A"}));
  EXPECT_EQ(class_with_descendants(cycle, "A"), (Names{"A", "A", "B"}));
}

// `distinct_names` keeps the first occurrence of each name in the given order, while
// `property_type_names` returns names sorted.
TEST(OntologyDeclarations, PropertyListsOfTheTwoChecks) {
  EXPECT_EQ(distinct_names(Names{"b", "a", "b"}), (Names{"b", "a"}));
  EXPECT_EQ(property_type_names({{"b", "int"}, {"a", "str"}}), (Names{"a", "b"}));
}

// Names match without regard to case, and several spellings share a kind, such as "INT" and "i64".
// "number" accepts an integer, and "date" accepts both DateTime and Timestamp. A name that is not
// recognised, such as "uuid" or the empty one, does not restrict the value, so a boolean or a list
// passes.
TEST(OntologyDeclarations, DeclaredTypeNamesMatchTheirValueKinds) {
  struct Case {
    const char* type_name;
    ValueKind kind;
    bool expected;
  };
  const Case cases[] = {
      {"String", ValueKind::String, true},  {"str", ValueKind::Int64, false},
      {"INT", ValueKind::Int64, true},      {"integer", ValueKind::Float64, false},
      {"i64", ValueKind::Int64, true},      {"int64", ValueKind::String, false},
      {"double", ValueKind::Float64, true}, {"number", ValueKind::Int64, true},
      {"f64", ValueKind::String, false},    {"float", ValueKind::Float64, true},
      {"bool", ValueKind::Boolean, true},   {"bool", ValueKind::Int64, false},
      {"Date", ValueKind::DateTime, true},  {"date", ValueKind::Timestamp, true},
      {"date", ValueKind::String, false},   {"array", ValueKind::List, true},
      {"list", ValueKind::Map, false},      {"point", ValueKind::Point, true},
      {"null", ValueKind::Null, true},      {"null", ValueKind::String, false},
      {"uuid", ValueKind::Boolean, true},   {"", ValueKind::List, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type_name) + " " + std::string(value_type_name(c.kind)));
    EXPECT_EQ(value_matches_type_name(c.kind, c.type_name), c.expected);
  }
}

// The ceiling is inclusive: three rows in a sink of 3 are all kept. Past it the sink holds no
// rows, not even the first three, but goes on counting, so an error can give the full number, here
// 10.
TEST(RuleRowSink, KeepsRowsWithinItsCeilingAndCountsPastIt) {
  const auto row = [](std::uint32_t node) {
    ResultRow r;
    bindings_insert_node(r.node_bindings, "node", node);
    return r;
  };
  RuleRowSink within(3);
  for (std::uint32_t i = 0; i < 3; ++i) within.push(row(i));
  EXPECT_EQ(within.count(), 3u);
  EXPECT_FALSE(within.over_ceiling());
  ASSERT_EQ(within.rows().size(), 3u);
  EXPECT_EQ(*bindings_get_node(within.rows()[2].node_bindings, "node"), 2u);
  // The argument is a start position: from 1, rows 1 and 2 remain. A start past the end gives an
  // empty range.
  EXPECT_EQ(within.rows_from(1).size(), 2u);
  EXPECT_TRUE(within.rows_from(5).empty());

  RuleRowSink past(3);
  for (std::uint32_t i = 0; i < 10; ++i) past.push(row(i));
  EXPECT_EQ(past.count(), 10u);
  EXPECT_TRUE(past.over_ceiling());
  EXPECT_TRUE(past.rows().empty());
  EXPECT_TRUE(std::move(past).take_rows().empty());
}

// `run_declared_check` expects a kind that `declared_check_kinds` lists for the declaration.
// Called with another kind, it returns an error instead of an empty result.
TEST(DeclaredChecks, AKindTheDeclarationDoesNotEnableIsAnInvariantFailure) {
  const auto graph = procedure_test::people_graph();
  // The list holds the columns of several rules at once, so that a missing YIELD column is not
  // what makes a call fail.
  const std::vector<YieldItem> yield_items = {{"source", std::nullopt}, {"target", std::nullopt},
                                              {"node", std::nullopt},   {"count", std::nullopt},
                                              {"a", std::nullopt},      {"b", std::nullopt}};
  const records::RelationshipDecl bare;
  struct Case {
    CheckKind kind;
    std::string expected;
  };
  const Case cases[] = {{CheckKind::Domain, "declared_checks gated on presence"},
                        {CheckKind::Range, "declared_checks gated on presence"},
                        {CheckKind::Cardinality, "gated on presence"},
                        {CheckKind::Inverse, "gated on presence"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(relationship_check_name(c.kind)));
    RuleRowSink sink;
    const auto ran = run_declared_check(*graph, "WORKS_AT", bare, c.kind, yield_items, sink);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), c.expected);
  }
}

// In a "property_types" scan each listed property needs an entry in the declaration. `age` has
// none, so the first scan fails as a whole instead of skipping that name.
TEST(ClassPropertyChecks, ATypedListNameWithoutADeclaredTypeIsAnInvariantFailure) {
  const auto graph = procedure_test::people_graph();
  records::ClassDecl decl;
  decl.property_types = {{"name", "string"}};
  const auto scan =
      class_property_violations(*graph, "Person", decl, "property_types", Names{"name", "age"});
  ASSERT_FALSE(scan.has_value());
  EXPECT_EQ(scan.error(), "no entry found for key");
  // `examined` counts the nodes looked at, not those that fail: two Person nodes are read and
  // neither is a violation.
  const auto passing =
      class_violation_scan(*graph, "Person", decl, "property_types", Names{"name"});
  ASSERT_TRUE(passing.has_value());
  EXPECT_EQ(passing->examined, 2u);
  EXPECT_TRUE(passing->violations.empty());
  // A class without nodes and without declared descendants examines nothing.
  const auto ghost = class_violation_scan(*graph, "Ghost", decl, "property_types", Names{"name"});
  ASSERT_TRUE(ghost.has_value());
  EXPECT_EQ(ghost->examined, 0u);
  EXPECT_TRUE(ghost->violations.empty());
}

}  // namespace
}  // namespace ontology_declarations_tests
}  // namespace tarnel::engine::cypher
