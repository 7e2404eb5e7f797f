/*
 * Checks a graph's data against its declared keys, required properties and property types, and
 * tests the helpers that read those declarations. Most tests build a Sample, set declarations on
 * it, run check_schema_constraints and compare the result as one string made by violations_text or
 * groups_text. The strings keep the order of the result, so a change of order fails a test as
 * well. Value matching and the printing of constraint kinds are tested directly on small tables.
 */
#include "engine/graph/core/constraint_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace constraint_check_tests {
namespace {

using namespace node_test;
using records::PropertyTypeCode;

std::string violations_text(const ConstraintCheckResult& r) {
  std::string out;
  for (const SchemaViolation& v : r.violations) {
    if (!out.empty()) out += "; ";
    out += fmt::format("{}{} {}.{} {} {}", v.element == ConstraintElement::Node ? "n" : "e",
                       v.index, v.type_name, v.property,
                       v.expected ? std::to_string(static_cast<int>(*v.expected)) : "required",
                       format_value(v.found, kTimestampFormatSeconds));
  }
  return out;
}

// Writes each key group as type(properties)=values, with a slash after each value, then the nodes
// that share them. In Person(email)="a"/0,1 nodes 0 and 1 hold the same email; groups with a
// single node are listed too.
std::string groups_text(const ConstraintCheckResult& r) {
  std::string out;
  for (const auto& [key, nodes] : r.key_groups) {
    if (!out.empty()) out += "; ";
    out += key.type_name + "(" + fmt::format("{}", fmt::join(key.properties, ",")) + ")=";
    for (const Value& v : key.values) out += format_value(v, kTimestampFormatSeconds) + "/";
    out += fmt::format("{}", fmt::join(nodes, ","));
  }
  return out;
}

// InternedKey::of computes the key without entering the name in any graph's interner, so Sample
// has to intern the names itself.
EdgeRecord edge(std::string_view type, PropertyList props) {
  return EdgeRecord{std::move(props), InternedKey::of(type)};
}

// Persons 0..4, a Thing 5 and edges 0→1 KNOWS {since: 1.5}, 1→2 KNOWS {since: Null}, 2→3 KNOWS
// {} (removed), 3→4 KNOWS {since: 2}.
struct Sample {
  DirGraph graph = new_graph();

  Sample() {
    StableGraph g;
    // The last argument is the node's id, which the primary key "id" reads in the key test. Nodes
    // 0 and 1 share an email on purpose, and node 1 holds its age as a float.
    g.add_node(own_record("Person", {{"email", Value::string("a")}, {"age", Value::int64(1)}},
                          Value::int64(1)));
    g.add_node(own_record("Person", {{"email", Value::string("a")}, {"age", Value::float64(2)}},
                          Value::int64(2)));
    // The null email counts as missing for a required property and forms no key group; the
    // UniqueId age passes as Integer.
    g.add_node(own_record("Person", {{"email", Value::null()}, {"age", Value::unique_id(3)}},
                          Value::int64(1)));
    // Has no email, yet is not reported for it, as the boolean _provisional exempts it from
    // required properties. Its timestamp is still checked and fails the Date type.
    g.add_node(own_record("Person",
                          {{"_provisional", Value::boolean(true)}, {"born", Value::timestamp({})}},
                          Value::int64(4)));
    // Here _provisional is a string, not a boolean. The node has an email but no age, so it
    // appears in the key on email and not in the one on email and age.
    g.add_node(own_record("Person",
                          {{"_provisional", Value::string("true")},
                           {"email", Value::string("b")},
                           {"born", Value::date_time({})}},
                          Value::int64(5)));
    g.add_node(own_record("Thing", {}, Value::int64(1)));
    (void)g.add_edge(0, 1, edge("KNOWS", {{InternedKey::of("since"), Value::float64(1.5)}}));
    (void)g.add_edge(1, 2, edge("KNOWS", {{InternedKey::of("since"), Value::null()}}));
    (void)g.add_edge(2, 3, edge("KNOWS", {}));
    (void)g.add_edge(3, 4, edge("KNOWS", {{InternedKey::of("since"), Value::int64(2)}}));
    (void)g.remove_edge(2);
    // The graph is moved in only after the edge removal, which leaves a gap at index 2 while the
    // last edge keeps index 3.
    graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(g)));
    // Violations and groups print names resolved from these keys. The unknown-key test expects "7
    // entries" in its message, so adding a name here changes that text.
    for (const char* n : {"Person", "Thing", "KNOWS", "email", "age", "born", "since"}) {
      EXPECT_TRUE(graph.interner.intern(n).has_value());
    }
    // Nothing else here fills the type index, so these lists must be kept in step with the nodes
    // added above.
    graph.type_index.live["Person"] = {std::make_shared<const std::vector<std::uint32_t>>(
        std::vector<std::uint32_t>{0, 1, 2, 3, 4})};
    graph.type_index.live["Thing"] = {
        std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{5})};
  }
};

// The shared email and the null values are in the data here too, but count for nothing without a
// declaration.
TEST(ConstraintCheck, NothingDeclaredReportsNothing) {
  Sample s;
  const auto r = check_schema_constraints(s.graph);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->key_groups.empty());
  EXPECT_TRUE(r->violations.empty());
}

TEST(ConstraintCheck, KeysRequiredAndTypedPropertiesOfNodes) {
  Sample s;
  s.graph.unique_constraint_keys = {{"Person", {"email"}}, {"Person", {"email", "age"}}};
  records::SchemaDefinition schema;
  // The repeated "email" must still give one violation for node 2, and "type" gives none although
  // no node stores it as a property.
  schema.node_schemas["Person"].required_fields = {"email", "type", "email"};
  // A primary key yields a key group like a unique constraint does, here Thing(id)=1/5.
  schema.node_schemas["Thing"].primary_key = "id";
  s.graph.declarations.schema_definition = schema;
  s.graph.declarations.ddl_property_type_constraints["Person"] = {
      {"age", PropertyTypeCode::Integer}, {"born", PropertyTypeCode::Date}};
  const auto r = check_schema_constraints(s.graph);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(groups_text(*r),
            "Person(email)=\"a\"/0,1; Person(email)=\"b\"/4; Person(email,age)=\"a\"/1/0; "
            "Person(email,age)=\"a\"/2.00/1; Thing(id)=1/5");
  EXPECT_EQ(violations_text(*r),
            "n1 Person.age 2 2.00; n2 Person.email required NULL; n3 Person.born 4 "
            "\"1970-01-01T00:00:00\"");
}

TEST(ConstraintCheck, ConnectionConstraints) {
  Sample s;
  // No edge has type OTHER, so that constraint reports nothing. The removed edge had no "since"
  // and would show up as e2 if it were visited.
  s.graph.declarations.rel_ddl_not_null_constraints = {{"KNOWS", "since"}, {"OTHER", "x"}};
  s.graph.declarations.rel_ddl_property_type_constraints["KNOWS"] = {
      {"since", PropertyTypeCode::Integer}};
  const auto r = check_schema_constraints(s.graph);
  ASSERT_TRUE(r.has_value());
  // The null on edge 1 is reported once, as a missing value and not also as a type mismatch; edge
  // 3 holds an integer and passes.
  EXPECT_EQ(violations_text(*r), "e0 KNOWS.since 2 1.50; e1 KNOWS.since required NULL");
}

TEST(ConstraintCheck, AnUnknownTypeKeyIsAnInternalError) {
  Sample s;
  s.graph.unique_constraint_keys = {{"Person", {"email"}}};
  StableGraph g;
  // The record carries the key of "Ghost", which the sample's interner never saw. Resolving it
  // must return an error that names the key.
  g.add_node(own_record("Ghost", {}));
  s.graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(g)));
  const auto r = check_schema_constraints(s.graph);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(fmt_engine_error(r.error()),
            fmt::format("Internal error at StringInterner::resolve: InternedKey {} not found in "
                        "StringInterner (7 entries)",
                        InternedKey::of("Ghost").value()));
}

// Types match by kind, without numeric widening: an Int64 is no Float and a Float64 no Integer,
// even when the value is whole. A Timestamp counts as LocalDateTime, not as Date.
TEST(ConstraintCheck, TypeCodesAcceptTheirKinds) {
  struct Case {
    const char* name;
    Value value;
    PropertyTypeCode code;
    bool expected;
  };
  const Case cases[] = {
      {"integer holds Int64", Value::int64(1), PropertyTypeCode::Integer, true},
      {"integer holds UniqueId", Value::unique_id(1), PropertyTypeCode::Integer, true},
      {"integer refuses Float64", Value::float64(1), PropertyTypeCode::Integer, false},
      {"float refuses Int64", Value::int64(1), PropertyTypeCode::Float, false},
      {"date refuses Timestamp", Value::timestamp({}), PropertyTypeCode::Date, false},
      {"local date time holds Timestamp", Value::timestamp({}), PropertyTypeCode::LocalDateTime,
       true},
      {"string holds String", Value::string("x"), PropertyTypeCode::String, true},
      {"boolean refuses String", Value::string("true"), PropertyTypeCode::Boolean, false},
      {"duration holds Duration", Value::duration({}), PropertyTypeCode::Duration, true},
      {"point holds Point", Value::point(1, 2), PropertyTypeCode::Point, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_matches_property_type(c.value, c.code), c.expected);
  }
}

TEST(ConstraintCheck, DeclarationReaders) {
  Sample s;
  records::SchemaDefinition schema;
  schema.node_schemas["B"].required_fields = {"x", "pk"};
  schema.node_schemas["B"].primary_key = "pk";
  schema.node_schemas["A"].primary_key = "code";
  s.graph.declarations.schema_definition = schema;
  s.graph.unique_constraint_keys = {{"B", {"y"}}, {"A", {"z", "a"}}};
  // A primary key is required even when not listed as such, and "pk", declared both ways, appears
  // once. The pairs come sorted by type, then property.
  EXPECT_EQ(required_property_pairs(s.graph), (std::vector<std::pair<std::string, std::string>>{
                                                  {"A", "code"}, {"B", "pk"}, {"B", "x"}}));
  // Types come back sorted, but the properties of a key keep their declared order: z before a.
  EXPECT_EQ(key_constraint_lists(s.graph),
            (std::vector<std::pair<std::string, std::vector<std::string>>>{{"A", {"z", "a"}},
                                                                           {"B", {"y"}}}));
  EXPECT_EQ(primary_key_of(s.graph, "A"), "code");
  EXPECT_EQ(primary_key_of(s.graph, "Z"), std::nullopt);
  EXPECT_EQ(required_keys_of(s.graph, "A"), (std::vector<std::string>{"code"}));
  // An empty list gives 0, as does one with a property that is not required, such as "other". The
  // 2 is no count of properties, since the single "code" gives it as well.
  EXPECT_EQ(is_schema_backed_key(s.graph, "A", {}), 0);
  EXPECT_EQ(is_schema_backed_key(s.graph, "A", {"code"}), 2);
  EXPECT_EQ(is_schema_backed_key(s.graph, "B", {"x", "pk"}), 2);
  EXPECT_EQ(is_schema_backed_key(s.graph, "B", {"x", "other"}), 0);
}

TEST(ConstraintKind, PrintsTheDeclaredTypeByNameOrRequired) {
  using records::PropertyTypeCode;
  struct Case {
    // Empty stands for a required-property violation, the same convention violations_text relies
    // on.
    std::optional<PropertyTypeCode> expected;
    const char* text;
  };
  const Case cases[] = {
      {PropertyTypeCode::Boolean, "Typed(Boolean)"},
      {PropertyTypeCode::String, "Typed(String)"},
      {PropertyTypeCode::Integer, "Typed(Integer)"},
      {PropertyTypeCode::Float, "Typed(Float)"},
      {PropertyTypeCode::Date, "Typed(Date)"},
      {PropertyTypeCode::LocalDateTime, "Typed(LocalDateTime)"},
      {PropertyTypeCode::Duration, "Typed(Duration)"},
      {PropertyTypeCode::Point, "Typed(Point)"},
      {std::nullopt, "Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(constraint_kind_debug(c.expected), c.text);
  }
}

}  // namespace
}  // namespace constraint_check_tests
}  // namespace tarnel::engine
