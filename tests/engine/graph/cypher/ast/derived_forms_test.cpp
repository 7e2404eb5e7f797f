// The derived text forms of values, their records, membership keys and the small enumerations.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace derived_forms_tests {
namespace {

// Moves the values out of its by-value parameter and leaves the entry order to
// prop_map_from_pairs. The "map in stored order" case passes b before a and expects a first.
PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

struct Case {
  const char* name;
  Value value;
  const char* expected;
};

TEST(DerivedForms, ValuesPrintOneVariantNamePerKind) {
  // The calendar makers return a result that must be dereferenced, so these fixed inputs have to
  // be valid dates.
  const Date may_first = *make_date(2024, 5, 1);
  // Each expected text pins one formatting rule. A whole float keeps ".0", so 2.0 cannot be
  // mistaken for an integer, and year -44 is padded to four digits after the sign. A timestamp
  // without a fraction ends at the seconds, while 250000000 nanoseconds, a quarter of a second,
  // print as ".250".
  const Case cases[] = {
      {"unique id", Value::unique_id(7), "UniqueId(7)"},
      {"integer", Value::int64(-3), "Int64(-3)"},
      {"float keeps a fraction", Value::float64(2.0), "Float64(2.0)"},
      {"text quoted with escapes", Value::string("a\"b\n"), "String(\"a\\\"b\\n\")"},
      {"boolean", Value::boolean(false), "Boolean(false)"},
      {"date", Value::date_time(may_first), "DateTime(2024-05-01)"},
      {"date before year one", Value::date_time(*make_date(-44, 3, 15)), "DateTime(-0044-03-15)"},
      {"point", Value::point(59.9, 10.75), "Point { lat: 59.9, lon: 10.75 }"},
      {"null", Value::null(), "Null"},
      {"node reference", Value::node_ref(4), "NodeRef(4)"},
      {"duration", Value::duration(Duration{1, -2, 3}),
       "Duration { months: 1, days: -2, seconds: 3 }"},
      {"node", Value::node(NodeValue{3, {"Person", "Admin"}, props({{"a", Value::int64(1)}})}),
       "Node(NodeValue { id: 3, labels: [\"Person\", \"Admin\"], properties: "
       "PropMap([(\"a\", Int64(1))]) })"},
      {"relationship", Value::relationship(RelValue{5, 1, 2, "KNOWS", {}}),
       "Relationship(RelValue { id: 5, start_id: 1, end_id: 2, rel_type: \"KNOWS\", properties: "
       "PropMap([]) })"},
      {"path", Value::path(PathValue{{NodeValue{1, {"A"}, {}}}, {}}),
       "Path(PathValue { nodes: [NodeValue { id: 1, labels: [\"A\"], properties: PropMap([]) }], "
       "rels: [] })"},
      {"list", Value::list({Value::int64(1), Value::string("x")}),
       "List([Int64(1), String(\"x\")])"},
      {"map in stored order",
       Value::map(props({{"b", Value::boolean(true)}, {"a", Value::int64(1)}})),
       "Map(PropMap([(\"a\", Int64(1)), (\"b\", Boolean(true))]))"},
      {"timestamp", Value::timestamp(*make_timestamp(may_first, 10, 30, 0)),
       "Timestamp(2024-05-01T10:30:00)"},
      {"timestamp with a fraction",
       Value::timestamp(*make_timestamp(may_first, 10, 30, 0, 250000000)),
       "Timestamp(2024-05-01T10:30:00.250)"},
  };
  for (const auto& c : cases) {
    // Names the failing row, since all rows share the one assertion below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_string(c.value), c.expected);
  }
}

TEST(DerivedForms, RecordsKeysAndEnumerations) {
  EXPECT_EQ(debug_string(props({{"a", Value::int64(1)}})), "PropMap([(\"a\", Int64(1))])");
  // An empty map still prints its wrapper and brackets, so it stays distinct from a null value.
  EXPECT_EQ(debug_string(PropMap{}), "PropMap([])");
  EXPECT_EQ(debug_string(InternedKey::of("")), "InternedKey(14695981039346656037)");
  EXPECT_EQ(debug_string(NodeValue{2, {}, {}}),
            "NodeValue { id: 2, labels: [], properties: PropMap([]) }");
  EXPECT_EQ(debug_string(RelValue{1, 2, 3, "R", props({{"w", Value::float64(0.5)}})}),
            "RelValue { id: 1, start_id: 2, end_id: 3, rel_type: \"R\", properties: "
            "PropMap([(\"w\", Float64(0.5))]) }");
  EXPECT_EQ(debug_string(PathValue{}), "PathValue { nodes: [], rels: [] }");

  // The key payload is an unsigned 64-bit word. Casting -5 wraps it to 2^64 - 5, and rendering has
  // to read it back as signed to print Int(-5).
  EXPECT_EQ(debug_string(ScalarKey{ScalarKeyKind::Int64, static_cast<std::uint64_t>(-5)}),
            "Int(-5)");
  // A float key prints its raw bit pattern, not its value: the bits of 2.0 are 0x4000000000000000,
  // which is 4611686018427387904 in decimal.
  EXPECT_EQ(debug_string(ScalarKey{ScalarKeyKind::Float64, std::bit_cast<std::uint64_t>(2.0)}),
            "Float(4611686018427387904)");
  EXPECT_EQ(debug_string(ScalarKey{ScalarKeyKind::Boolean, 1}), "Bool(true)");
  // A timestamp key packs the day number into the upper 32 bits and the second of the day into the
  // lower 32. Here 3661 = 3600 + 60 + 1, which gives 01:01:01.
  const std::uint64_t days = static_cast<std::uint32_t>(make_date(2024, 5, 1)->days);
  EXPECT_EQ(debug_string(ScalarKey{ScalarKeyKind::Timestamp, (days << 32) | 3661}),
            "Timestamp(2024-05-01T01:01:01)");

  // Enumerators print as bare names without their type, so a renamed enumerator changes the text
  // of every tree that holds it.
  EXPECT_EQ(debug_string(ComparisonOp::RegexMatch), "RegexMatch");
  EXPECT_EQ(debug_string(ComparisonOp::GreaterThanEq), "GreaterThanEq");
  EXPECT_EQ(debug_string(PatternDirection::Incoming), "Incoming");
  EXPECT_EQ(debug_string(PatternDirection::Outgoing), "Outgoing");
  EXPECT_EQ(debug_string(IndexType::Fulltext), "Fulltext");
  EXPECT_EQ(debug_string(IndexType::Lookup), "Lookup");
  // Import forms that carry names print them as a list, while All and Empty carry nothing and
  // print as a bare word.
  EXPECT_EQ(debug_string(SubqueryImport{SubqueryImport::Legacy{{"a", "b"}}}),
            "Legacy([\"a\", \"b\"])");
  EXPECT_EQ(debug_string(SubqueryImport{SubqueryImport::Named{{"x"}}}), "Named([\"x\"])");
  EXPECT_EQ(debug_string(SubqueryImport{SubqueryImport::All{}}), "All");
  EXPECT_EQ(debug_string(SubqueryImport{SubqueryImport::Empty{}}), "Empty");
}

// Fills the optional and list fields of a node and an edge, so that the copy has strings, labels,
// properties and parameters to duplicate.
TEST(DerivedForms, DeepCopiesRenderLikeTheirOriginals) {
  CreateNodePattern node;
  node.variable = "n";
  node.label = "Person";
  node.extra_labels = {"Admin"};
  node.properties.emplace_back("name", Expression::Literal{Value::string("Ada")});
  node.label_params.push_back(ParamLabel{1, "lbl"});
  CreateEdgePattern edge;
  edge.variable = "r";
  edge.connection_type = "KNOWS";
  edge.direction = PatternDirection::Incoming;
  edge.properties.emplace_back("since", Expression::Literal{Value::int64(1999)});
  edge.type_param = "t";
  // The default node at the end adds the opposite case, an element whose optional parts are
  // absent.
  std::vector<CreateElement> elements = {CreateElement{node}, CreateElement{edge},
                                         CreateElement{CreateNodePattern{}}};
  // The copy must be taken before the edits below, because it is what they are checked against.
  const std::vector<CreateElement> elements_copy = elements;
  const std::string elements_text = debug_string(CreatePattern{elements});
  EXPECT_EQ(debug_string(CreatePattern{elements_copy}), elements_text);
  // The copy owns its texts and lists: changing the original leaves it as it was.
  std::get<CreateNodePattern>(elements[0].kind).properties[0].first = "changed";
  // One edit goes into a property name inside a list and the other into a plain string of the
  // edge, so both element kinds are tested for shared storage.
  std::get<CreateEdgePattern>(elements[1].kind).connection_type.clear();
  EXPECT_EQ(debug_string(CreatePattern{elements_copy}), elements_text);

  // One target has a variable and the other has none, so the optional is copied both filled and
  // empty.
  const SchemaTarget targets[] = {
      SchemaTarget{SchemaTarget::Node{std::string("n"), "Person"}},
      SchemaTarget{SchemaTarget::Relationship{std::nullopt, "KNOWS"}},
  };
  for (const SchemaTarget& target : targets) {
    SchemaTarget original = target;
    const SchemaTarget copy = original;
    const std::string text = debug_string(original);
    EXPECT_EQ(debug_string(copy), text);
    // For the relationship target this assignment also switches the variant to Node. The copy must
    // keep its old alternative as well as its old text.
    original.kind = SchemaTarget::Node{std::nullopt, "Other"};
    EXPECT_EQ(debug_string(copy), text);
  }
}

}  // namespace
}  // namespace derived_forms_tests
}  // namespace tarnel::engine::cypher
