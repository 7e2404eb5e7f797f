/*
 * Checks the row-level decision of a column filter against the ordinary node test on the same
 * graph. Each case builds a plan for Person, asks column_filter_match_node about each row, and
 * asks node_matches_pattern about the same node; both have to give the expected answer. A second
 * test covers the third outcome, undecided, which depends on the two value kinds passed beside the
 * row.
 */
#include "engine/graph/cypher/exec/match/column_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/node_filter.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace column_filter_tests {
namespace {

using C = PropertyCondition;

// The Persons come first, so a Person's row in its store is also its node index; the first test
// uses one number for both. The third text is a one-element list that has to compare equal to its
// element.
match_test::Graph people() {
  match_test::Graph g;
  g.nodes = {{"Person", "Ada", 36},
             {"Person", "Bob", 20},
             {"Person", "[\"Cy\"]", 41},
             {"City", "Rome", 0}};
  return g;
}

TEST(ColumnFilterMatchNode, AgreesWithTheNodeTest) {
  // Declared before the graph, so the directory is destroyed after it.
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(people(), match_test::Backend::Mapped, dir);
  const QueryParams params{{"young", Value::int64(30)}};
  ScanContext context;
  context.graph = graph.get();
  context.params = &params;
  struct Case {
    const char* name;
    PropertyConditions conditions;
    std::vector<std::uint8_t> expected;  // per Person row
  };
  // The range takes its lower bound and leaves out its upper one: 20 passes and 36 fails. The text
  // "36" does not equal the number 36, and an empty In list matches no row.
  const std::vector<Case> cases{
      {"no conditions", {}, {1, 1, 1}},
      {"text in place", {{"code", C::Equals{Value::string("Bob")}}}, {0, 1, 0}},
      {"one-element list form in place", {{"code", C::Equals{Value::string("Cy")}}}, {0, 0, 1}},
      {"prefix in place", {{"code", C::StartsWith{"A"}}}, {1, 0, 0}},
      {"number column", {{"age", C::GreaterThan{Value::int64(30)}}}, {1, 0, 1}},
      {"parameter", {{"age", C::EqualsParam{"young"}}}, {0, 0, 0}},
      {"range", {{"age", C::Range{Value::int64(20), true, Value::int64(36), false}}}, {0, 1, 0}},
      {"text against a number column", {{"age", C::Equals{Value::string("36")}}}, {0, 0, 0}},
      {"title column through values", {{"title", C::Contains{"o"}}}, {0, 1, 0}},
      {"id column", {{"id", C::In{}}}, {0, 0, 0}},
      {"two conditions",
       {{"code", C::EndsWith{"a"}}, {"age", C::LessThan{Value::int64(40)}}},
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = column_filter_plan(*graph, InternedKey::of("Person"), c.conditions);
    ASSERT_TRUE(plan.has_value());
    ASSERT_TRUE(plan->accessors.has_value());
    for (std::uint32_t row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(column_filter_match_node(*plan, ValueKind::Null, ValueKind::Null, row, &params),
                c.expected[row]);
      const auto node_test = node_matches_pattern(context, row, c.conditions);
      ASSERT_TRUE(node_test.has_value());
      EXPECT_EQ(*node_test, c.expected[row] == kColumnMatch);
    }
    // A row past the store holds no values.
    if (!c.conditions.empty()) {
      EXPECT_EQ(column_filter_match_node(*plan, ValueKind::Null, ValueKind::Null, 9, &params),
                kColumnNoMatch);
    }
  }
}

// With a condition on the title, either kind being other than Null leaves the row undecided, even
// where the column itself would match.
TEST(ColumnFilterMatchNode, LeavesARecordWithItsOwnTitleUndecided) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(people(), match_test::Backend::Mapped, dir);
  const PropertyConditions by_title{{"title", C::Equals{Value::string("Ada")}}};
  const auto plan = column_filter_plan(*graph, InternedKey::of("Person"), by_title);
  ASSERT_TRUE(plan.has_value() && plan->accessors.has_value());
  EXPECT_EQ(column_filter_match_node(*plan, ValueKind::Null, ValueKind::String, 0, nullptr),
            kColumnUndecided);
  EXPECT_EQ(column_filter_match_node(*plan, ValueKind::Int64, ValueKind::Null, 1, nullptr),
            kColumnUndecided);
  EXPECT_EQ(column_filter_match_node(*plan, ValueKind::Null, ValueKind::Null, 0, nullptr),
            kColumnMatch);
  const PropertyConditions by_age{{"age", C::Equals{Value::int64(20)}}};
  const auto plain = column_filter_plan(*graph, InternedKey::of("Person"), by_age);
  ASSERT_TRUE(plain.has_value() && plain->accessors.has_value());
  // The age condition reads a plain column, so the same kinds have no effect and row 1, with age
  // 20, is a match.
  EXPECT_EQ(column_filter_match_node(*plain, ValueKind::String, ValueKind::String, 1, nullptr),
            kColumnMatch);
}

}  // namespace
}  // namespace column_filter_tests
}  // namespace tarnel::engine::cypher
