// The row builders of the schema and ontology procedures: single-column rows, typed schema rows
// with their type names, the audit scorecard rows, the edge-existence test and the traversal
// scratch.

#include "engine/graph/cypher/procedures/schema_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace schema_rows_tests {
namespace {

// "name=value, name=value" of a row's projected values, in insertion order.
std::string row_text(const ResultRow& row) {
  std::string out;
  for (const auto& [name, value] : row.projected) {
    // The separator depends on what has been written so far, so the first pair gets none and a row
    // without projected values reads as an empty string.
    out += (out.empty() ? "" : ", ") + name + "=" + debug_string(value);
  }
  return out;
}

// Builds yield items without an alias, so each column keeps the item's own name. Aliased items are
// written out by hand where a test needs them.
std::vector<YieldItem> items(std::initializer_list<const char*> names) {
  std::vector<YieldItem> out;
  for (const char* name : names) out.push_back(YieldItem{name, std::nullopt});
  return out;
}

// Rows follow the order of the given texts, unsorted: "B" stays ahead of "A". Naming one item
// twice gives two columns with the same value, the second under its alias "l".
TEST(StringListRows, OneRowPerTextUnderEveryItem) {
  std::vector<YieldItem> yield = {YieldItem{"label", std::nullopt},
                                  YieldItem{"label", std::string("l")}};
  const auto rows = string_list_rows({"B", "A"}, yield);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(row_text(rows[0]), "label=String(\"B\"), l=String(\"B\")");
  EXPECT_EQ(row_text(rows[1]), "label=String(\"A\"), l=String(\"A\")");
  // With no yield items there is still one row per text, only with nothing projected, so front()
  // has a row to return.
  EXPECT_EQ(row_text(string_list_rows({"x"}, {}).front()), "");
}

TEST(TypedSchemaRow, ColumnsOfNodeAndRelationshipRows) {
  // The last name matches no column of the builder. The expected text of the first case ends at
  // propertyObservations, so an unrecognised item is left out of the row instead of appearing as
  // Null.
  const auto node_items =
      items({"nodeType", "nodeLabels", "propertyName", "propertyTypes", "mandatory",
             "totalObservations", "propertyObservations", "unknown"});
  const auto rel_items =
      items({"relType", "sourceNodeLabels", "targetNodeLabels", "propertyTypes"});
  struct Case {
    const char* name;
    std::vector<YieldItem> yield;
    TypedSchemaEntry entry;
    std::string expected;
  };
  // Storage type names are translated for the reader: Float32 becomes Double and Int32 becomes
  // Long, while Duration has no translation and is kept. The type name "Null" gives a plain Null
  // and not a one-element list. Missing endpoints give empty lists, and type names are rendered as
  // a colon plus the name in backticks.
  const Case cases[] = {
      {"a node type without properties", node_items,
       TypedSchemaEntry{"Person", "Person", {}, {}, {}, "Null", 4},
       "nodeType=String(\":`Person`\"), nodeLabels=List([String(\"Person\")]), "
       "propertyName=Null, propertyTypes=Null, mandatory=Boolean(false), "
       "totalObservations=Int64(4), propertyObservations=Int64(0)"},
      {"a float property reads as Double", items({"propertyName", "propertyTypes"}),
       TypedSchemaEntry{"Person", {}, {}, {}, "score", "Float32", 2},
       "propertyName=String(\"score\"), propertyTypes=List([String(\"Double\")])"},
      {"an unknown storage type passes through", items({"propertyTypes"}),
       TypedSchemaEntry{"Person", {}, {}, {}, "span", "Duration", 2},
       "propertyTypes=List([String(\"Duration\")])"},
      {"a relationship with endpoints", rel_items,
       TypedSchemaEntry{"WORKS_AT", {}, "Person", "Company", "since", "Int32", 1},
       "relType=String(\":`WORKS_AT`\"), sourceNodeLabels=List([String(\"Person\")]), "
       "targetNodeLabels=List([String(\"Company\")]), propertyTypes=List([String(\"Long\")])"},
      {"a relationship without endpoints", rel_items,
       TypedSchemaEntry{"KNOWS", {}, {}, {}, {}, "Null", 1},
       "relType=String(\":`KNOWS`\"), sourceNodeLabels=List([]), targetNodeLabels=List([]), "
       "propertyTypes=Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResultRow> rows;
    // The builder appends to the caller's vector. A fresh vector for each case lets the size check
    // prove that one entry adds exactly one row.
    typed_schema_row(c.yield, rows, c.entry);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(row_text(rows.front()), c.expected);
  }
}

TEST(OntologyAuditRows, RuleSeverityAndPercentage) {
  struct Case {
    std::uint64_t violations;
    std::uint64_t total;
    double pct;
  };
  // Percentages are rounded to one decimal: 1 of 3 is 33.33..., reported as 33.3, and 2 of 3 goes
  // up to 66.7. A total of zero must give 0, since dividing would yield NaN, which fails the
  // equality check below.
  const Case cases[] = {{0, 0, 0}, {1, 3, 33.3}, {2, 3, 66.7}, {1, 8, 12.5}, {3, 3, 100}};
  records::ClassDecl person;
  person.enforcement = records::EnforcementLevel::Warn;
  // Overrides are keyed by check name and beat the level of the whole class: "required" reports
  // Error while the other checks stay at Warn.
  person.enforcement_overrides = {{"required", records::EnforcementLevel::Error}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.violations << " of " << c.total);
    // The builder takes the total before the violations, the reverse of the field order in Case.
    // Swapping them would turn 1 of 3 into 3 of 1.
    const auto row = node_check_audit_row("Person", "property_types", person, c.total, c.violations,
                                          std::nullopt, std::nullopt);
    EXPECT_EQ(row.pct, c.pct);
  }
  const auto overridden =
      node_check_audit_row("Person", "required", person, 4, 1, "Person", std::string("name"));
  EXPECT_EQ(overridden.rule, "Person.required");
  EXPECT_EQ(overridden.severity, records::EnforcementLevel::Error);
  EXPECT_EQ(overridden.entity_kind, "node");
  EXPECT_EQ(overridden.exempted, 0u);
  EXPECT_EQ(overridden.property, "name");
  // No override exists for "property_types", so the severity falls back to the class level.
  EXPECT_EQ(node_check_audit_row("Person", "property_types", person, 1, 0, {}, {}).severity,
            records::EnforcementLevel::Warn);

  records::RelationshipDecl works_at;
  works_at.enforcement_overrides = {{"range", records::EnforcementLevel::Warn}};
  // Two of the three flags are true, and that is the exempted count of 2. The exemptions do not
  // shrink the total: 1 violation of 10 still gives 10 percent.
  const auto edge = edge_check_audit_row("WORKS_AT", RelationshipCheck::Range, works_at,
                                         {true, false, true}, 10, 1, std::nullopt, std::nullopt);
  EXPECT_EQ(edge.rule, "WORKS_AT.range");
  EXPECT_EQ(edge.entity_kind, "edge");
  EXPECT_EQ(edge.exempted, 2u);
  EXPECT_EQ(edge.pct, 10);
  EXPECT_EQ(edge.severity, records::EnforcementLevel::Warn);
  // The multi-word check is spelled in snake case inside the rule name, and an empty flag list is
  // accepted.
  EXPECT_EQ(edge_check_audit_row("WORKS_AT", RelationshipCheck::RequiredProperties, works_at, {}, 1,
                                 1, {}, {})
                .rule,
            "WORKS_AT.required_properties");
}

TEST(NodeHasEdge, ByDirectionAndType) {
  auto graph = procedure_test::people_graph();
  // Edge types are passed as interned key values, not as text, so the test interns the same names
  // to get comparable numbers.
  const std::uint64_t works_at = InternedKey::of("WORKS_AT").value();
  const std::uint64_t knows = InternedKey::of("KNOWS").value();
  struct Case {
    const char* name;
    std::uint32_t node;
    Direction direction;
    std::optional<std::uint64_t> type;
    bool expected;
  };
  // Node 0 is the source of a WORKS_AT edge and node 2 its target. The KNOWS case shows that the
  // type is really tested, because node 0 does have an outgoing edge; nullopt accepts an edge of
  // whatever type.
  const Case cases[] = {
      {"outgoing of any type", 0, Direction::Outgoing, std::nullopt, true},
      {"outgoing of the type", 0, Direction::Outgoing, works_at, true},
      {"outgoing of another type", 0, Direction::Outgoing, knows, false},
      {"incoming of a source", 0, Direction::Incoming, std::nullopt, false},
      {"incoming of the target", 2, Direction::Incoming, works_at, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node_has_edge(*graph, c.node, c.direction, c.type), c.expected);
  }
}

// Items, visited flags and adjacency lists are parallel, so one position addresses the same item
// in all three. They must start at equal length, with the flags false and the lists empty.
TEST(TraversalScratch, OneClearedSlotPerItem) {
  const auto scratch = new_traversal_scratch(std::vector<std::string>{"a", "b", "c"});
  EXPECT_EQ(scratch.items, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(scratch.visited, (std::vector<bool>{false, false, false}));
  ASSERT_EQ(scratch.adjacency.size(), 3u);
  for (const auto& list : scratch.adjacency) EXPECT_TRUE(list.empty());
  // An empty input gives three empty containers and no placeholder slot. The int element type also
  // shows that the items need not be strings.
  const auto none = new_traversal_scratch(std::vector<int>{});
  EXPECT_TRUE(none.items.empty() && none.visited.empty() && none.adjacency.empty());
}

}  // namespace
}  // namespace schema_rows_tests
}  // namespace tarnel::engine::cypher
