/*
 * Checks how the property conditions on one node type are turned into direct reads of that type's
 * in-memory columns. PlanGraph builds a two-row store with several column kinds, the tests ask
 * column_filter_plan for a plan, and describe reduces its accessors to a short text that a table
 * of cases can compare. The cases also pin what stays out: one condition without a column removes
 * the accessors altogether, and a store over mapped data leaves a plan with only its store handle.
 */
#include "engine/graph/cypher/exec/match/column_filter_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine::cypher {
namespace column_filter_plan_tests {
namespace {

using C = PropertyCondition;

// Each accessor as "<kind>/<text test>[/special]", or "none" without accessors.
std::string describe(const ColumnFilterPlan& plan) {
  // Absent accessors and an empty list are different results: with no conditions the list exists
  // and is empty, which gives "empty" here.
  if (!plan.accessors) return "none";
  std::string out;
  for (const ColumnAccessor& a : *plan.accessors) {
    if (!out.empty()) out += " ";
    // The enums are printed as numbers, so reordering either one changes the expected texts of the
    // cases.
    out += std::to_string(static_cast<int>(a.kind)) + "/" +
           std::to_string(static_cast<int>(a.text_test)) + (a.special ? "/special" : "");
  }
  return out.empty() ? "empty" : out;
}

struct PlanGraph {
  DirGraph graph = new_graph();
  PlanGraph() {
    // Row 1 of score is null so that the null marks can be checked. The born column has no value
    // in either row and still has to resolve from its declared type.
    ColumnStoreHandle store =
        node_test::typed_store(2, {{"score", "float64", {Value::float64(1.5), Value::null()}},
                                   {"born", "date", {Value::null(), Value::null()}},
                                   {"misc", "mixed", {Value::string("a"), Value::int64(1)}},
                                   {"city", "string", {Value::string("Oslo"), Value::null()}},
                                   {"count", "int64", {Value::int64(1), Value::int64(2)}}});
    // The id column is set apart from the named columns. It is mixed, so a condition on it gets
    // text test 1 like misc, not 0 like the string column city.
    store->id_column = node_test::mixed_column({Value::string("p1"), Value::string("p2")});
    node_test::fill_memory_graph(
        graph, {node_test::columnar_record("Person", 0), node_test::columnar_record("Person", 1)},
        {{"Person", store}}, {"Person", "Bare"});
    (*graph.id_field_aliases)["Person"] = "code";
  }
};

TEST(ColumnFilterPlan, ResolvesConditionsToColumns) {
  PlanGraph g;
  struct Case {
    const char* name;
    PropertyConditions conditions;
    const char* expected;
  };
  // One unresolved condition is enough to lose the accessors: count alone gives "0/2", but count
  // together with name gives "none".
  const std::vector<Case> cases{
      {"no conditions", {}, "empty"},
      {"float column", {{"score", C::GreaterThan{Value::int64(1)}}}, "1/2"},
      {"date column", {{"born", C::Equals{Value::int64(1)}}}, "4/2"},
      {"prefix on a mixed column", {{"misc", C::StartsWith{"a"}}}, "4/1"},
      {"text equality on a string column", {{"city", C::Equals{Value::string("Oslo")}}}, "4/0"},
      {"number equality on an int column", {{"count", C::Equals{Value::int64(2)}}}, "0/2"},
      {"declared id field reads the id column",
       {{"code", C::Equals{Value::string("p1")}}},
       "4/1/special"},
      {"name is not a column",
       {{"name", C::Equals{Value::string("x")}}, {"count", C::Equals{Value::int64(1)}}},
       "none"},
      {"type is not a column", {{"type", C::Equals{Value::string("x")}}}, "none"},
      {"label is not a column", {{"label", C::Equals{Value::string("x")}}}, "none"},
      {"node_type is not a column", {{"node_type", C::Equals{Value::string("x")}}}, "none"},
      {"unknown property", {{"zzz", C::Equals{Value::int64(1)}}}, "none"},
      {"no title column", {{"title", C::Equals{Value::string("x")}}}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = column_filter_plan(g.graph, InternedKey::of("Person"), c.conditions);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(describe(*plan), c.expected);
    EXPECT_EQ(plan->type_name, "Person");
    EXPECT_EQ(plan->conditions.size(), c.conditions.size());
    // The raw store pointer is set exactly when there are accessors; store_handle does not follow
    // this rule.
    EXPECT_EQ(plan->store != nullptr, plan->accessors.has_value());
    const bool special = std::string_view(c.expected).ends_with("special");
    EXPECT_EQ(plan->uses_special, special);
  }
}

TEST(ColumnFilterPlan, ViewsTheColumnArrays) {
  PlanGraph g;
  // The accessors point at the conditions in this map instead of copying them, so the map has to
  // outlive the plan.
  const PropertyConditions conditions{{"code", C::Equals{Value::string("p1")}},
                                      {"score", C::LessThan{Value::int64(2)}}};
  const auto plan = column_filter_plan(g.graph, InternedKey::of("Person"), conditions);
  ASSERT_TRUE(plan && plan->accessors);
  // The map orders "code" before "score"; "code" is canonically "id".
  EXPECT_EQ(plan->conditions[0].name, "id");
  EXPECT_EQ(plan->conditions[0].key, InternedKey::of("id"));
  EXPECT_EQ(plan->conditions[1].name, "score");
  const ColumnAccessor& score = (*plan->accessors)[1];
  // std::get throws if the span has another element type, so this line also checks that the column
  // is viewed as doubles.
  const auto values = std::get<std::span<const double>>(score.values);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], 1.5);
  ASSERT_EQ(score.nulls.size(), 2u);
  // A zero mark means the row has a value. Row 1 is null, so its entry in values is not compared.
  EXPECT_EQ(score.nulls[0], 0);
  EXPECT_NE(score.nulls[1], 0);
  EXPECT_EQ(score.condition, &conditions.at("score"));
}

TEST(ColumnFilterPlan, HasNoAccessorsWithoutPlainColumns) {
  PlanGraph g;
  // Unnamed is not among the type names given to the graph, so there is no plan at all. Bare is
  // named but has no store, so it gets a plan without accessors.
  EXPECT_FALSE(column_filter_plan(g.graph, InternedKey::of("Unnamed"), {}).has_value());

  const auto bare = column_filter_plan(g.graph, InternedKey::of("Bare"), {});
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->accessors.has_value());
  EXPECT_EQ(bare->store_handle, nullptr);

  // This store exists but lies over mapped data, so the plan keeps the handle while the raw
  // pointer and the accessors stay unset.
  node_test::MappedBase base({"a"}, {"t"}, {"Oslo"});
  auto over_base = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
  DirGraph graph = new_graph();
  node_test::fill_memory_graph(graph, {node_test::columnar_record("City", 0)},
                               {{"City", over_base}}, {"City"});
  const auto mapped = column_filter_plan(graph, InternedKey::of("City"), {});
  ASSERT_TRUE(mapped.has_value());
  EXPECT_FALSE(mapped->accessors.has_value());
  EXPECT_EQ(mapped->store, nullptr);
  EXPECT_NE(mapped->store_handle, nullptr);
}

}  // namespace
}  // namespace column_filter_plan_tests
}  // namespace tarnel::engine::cypher
