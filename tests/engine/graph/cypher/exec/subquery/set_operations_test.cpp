/*
 * Checks how UNION, INTERSECT and EXCEPT combine the rows built so far on the left with a finished
 * result on the right. Rows count as equal when the hashes of their values agree, taken in column
 * order, and most of the tests rest on this. Others cover the column check that comes first, a
 * left side without columns, rows shorter than their columns, and the budget. The last test calls
 * the row hash directly.
 */
#include "engine/graph/cypher/exec/subquery/set_operations.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace set_operations_tests {
namespace {

using run_test::column_texts;
using run_test::error_text;
using run_test::RunFixture;

// Turns plain integers into Int64 values, keeping order and duplicates, which the set operations
// are tested on.
std::vector<Value> ints(std::initializer_list<std::int64_t> xs) {
  std::vector<Value> out;
  for (std::int64_t x : xs) out.push_back(Value::int64(x));
  return out;
}

RowSet left_rows(const std::vector<Value>& values) {
  RowSet rows = run_test::projected_rows("a", values);
  // Names the column explicitly so that the comparison with the right side's columns has something
  // to match. The test of a left side without columns uses projected_rows without this step.
  rows.columns = {"a"};
  return rows;
}

// The right side is a finished result with values by position, whereas the left side's rows hold
// bindings by name. The shared column name "a" links the two.
QueryResult right_result(const std::vector<Value>& values) {
  QueryResult result;
  result.columns = {"a"};
  for (const Value& v : values) result.rows.push_back({v});
  return result;
}

// Results keep the order of first appearance, left before right. INTERSECT ALL still gives 1 once,
// although the left has it twice. EXCEPT ALL removes both left 1s against a single 1 on the right,
// so it gives 2 alone, the same as EXCEPT. Int64 1 and Float64 1.0 stay two rows, as the type
// counts in the hash. Two NaN values merge, though NaN never equals itself under ==.
TEST(ExecuteSetOperation, CombinesRowsByTheirHashes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    SetOperationKind kind;
    bool all;
    std::vector<Value> left;
    std::vector<Value> right;
    std::vector<std::string> want;
  };
  const auto U = SetOperationKind::Union;
  const auto I = SetOperationKind::Intersect;
  const auto E = SetOperationKind::Except;
  const std::vector<Case> cases = {
      {"union", U, false, ints({1, 1, 2}), ints({2, 3}), {"Int64(1)", "Int64(2)", "Int64(3)"}},
      {"union all",
       U,
       true,
       ints({1, 1, 2}),
       ints({2, 3}),
       {"Int64(1)", "Int64(1)", "Int64(2)", "Int64(2)", "Int64(3)"}},
      {"intersect", I, false, ints({1, 1, 2, 3}), ints({1, 3, 3}), {"Int64(1)", "Int64(3)"}},
      {"intersect all", I, true, ints({1, 1, 2, 3}), ints({1, 3, 3}), {"Int64(1)", "Int64(3)"}},
      {"except", E, false, ints({1, 1, 2, 3}), ints({1, 3, 3}), {"Int64(2)"}},
      {"except all", E, true, ints({1, 1, 2, 3}), ints({1, 3, 3}), {"Int64(2)"}},
      {"integer and float differ",
       U,
       false,
       ints({1}),
       {Value::float64(1.0)},
       {"Int64(1)", "Float64(1.0)"}},
      {"NaN is one row", U, false, {Value::float64(nan)}, {Value::float64(nan)}, {"Float64(NaN)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    auto rows = execute_set_operation(f.executor(), c.kind, c.all, left_rows(c.left),
                                      right_result(c.right));
    ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
    EXPECT_EQ(rows->columns, std::vector<std::string>{"a"});
    EXPECT_EQ(column_texts(*rows, "a"), c.want);
  }
}

// Both sides have the same two names, but in a different order, and that is enough for a refusal.
// The message lists each side's columns in its own order.
TEST(ExecuteSetOperation, RefusesDifferentColumns) {
  RunFixture f;
  RowSet left;
  left.columns = {"a", "b"};
  QueryResult right;
  right.columns = {"b", "a"};
  auto rows = execute_set_operation(f.executor(), SetOperationKind::Union, false, std::move(left),
                                    std::move(right));
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(error_text(rows.error()),
            "All sub queries in a UNION must have the same return column names (left side [\"a\", "
            "\"b\"] != right side [\"b\", \"a\"]).");
}

// The left rows hold values for "a" but the set declares no columns. Instead of a mismatch error,
// the right side's names are adopted, and the row with 1 survives because the right side has just
// 2.
TEST(ExecuteSetOperation, LeftWithoutColumnsTakesTheRightColumns) {
  RunFixture f;
  RowSet left = run_test::projected_rows("a", ints({1}));
  auto rows = execute_set_operation(f.executor(), SetOperationKind::Except, false, std::move(left),
                                    right_result(ints({2})));
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->columns, std::vector<std::string>{"a"});
  EXPECT_EQ(column_texts(*rows, "a"), std::vector<std::string>{"Int64(1)"});
}

// Both rows give a value for a and none for b. With the missing b hashed as null on either side
// the hashes agree, so INTERSECT keeps the row.
TEST(ExecuteSetOperation, ShortRightRowHashesMissingColumnsAsNull) {
  RunFixture f;
  RowSet left;
  left.columns = {"a", "b"};
  ResultRow row;
  bindings_insert_value(row.projected, "a", Value::int64(1));
  left.rows.push_back(row);
  QueryResult right;
  right.columns = {"a", "b"};
  right.rows.push_back({Value::int64(1)});
  // left and right are passed without std::move because the UNION ALL below uses them again.
  auto intersect =
      execute_set_operation(f.executor(), SetOperationKind::Intersect, false, left, right);
  ASSERT_TRUE(intersect.has_value());
  EXPECT_EQ(intersect->rows.size(), 1u);
  auto all = execute_set_operation(f.executor(), SetOperationKind::Union, true, left, right);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->rows.size(), 2u);
  // The second row comes from the right side. Null stands in for b in the hash alone: the output
  // row holds one value and gains no binding for b.
  EXPECT_EQ(all->rows[1].projected.size(), 1u);
}

// UNION is charged for both sides together: 3 + 3 = 6 rows exceed a budget of 5 and fit one of 6.
// INTERSECT and EXCEPT are charged for the hash set of the right side, so three right rows exceed
// a budget of 2.
TEST(ExecuteSetOperation, ChecksTheBudgetBeforeCombining) {
  struct Case {
    std::string name;
    SetOperationKind kind;
    std::uint64_t budget;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"union", SetOperationKind::Union, 5,
       "Query produced 6 rows while executing UNION, exceeding the max_work_units budget of 5. "
       "Add a LIMIT clause or raise max_work_units."},
      {"union within", SetOperationKind::Union, 6, ""},
      {"intersect", SetOperationKind::Intersect, 2,
       "Query consumed 3 collection items while executing INTERSECT right-side hash set, "
       "exceeding the max_work_units budget of 2. Add a LIMIT clause or raise max_work_units."},
      {"except", SetOperationKind::Except, 2,
       "Query consumed 3 collection items while executing EXCEPT right-side hash set, exceeding "
       "the max_work_units budget of 2. Add a LIMIT clause or raise max_work_units."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.executor().work_budget = std::make_shared<WorkBudget>(c.budget);
    auto rows = execute_set_operation(f.executor(), c.kind, true, left_rows(ints({1, 2, 3})),
                                      right_result(ints({4, 5, 6})));
    // A success is mapped to an empty text, so one comparison covers the passing and the failing
    // cases.
    EXPECT_EQ(rows ? std::string() : error_text(rows.error()), c.want);
  }
}

// The hash depends on the values in the order of the given columns, not on names or insertion
// order. projected read as a, b and swapped read as b, a both give 1, 2, so the hashes agree.
// Reading projected as b, a gives 2, 1 and a different hash.
TEST(RowValuesHash, IsSipHashOfTheValuesInColumnOrder) {
  Bindings<Value> projected;
  bindings_insert_value(projected, "b", Value::int64(2));
  bindings_insert_value(projected, "a", Value::int64(1));
  const std::vector<std::string> ab = {"a", "b"};
  const std::vector<std::string> ba = {"b", "a"};
  Bindings<Value> swapped;
  bindings_insert_value(swapped, "a", Value::int64(2));
  bindings_insert_value(swapped, "b", Value::int64(1));
  EXPECT_EQ(row_values_hash(projected, ab), row_values_hash(swapped, ba));
  EXPECT_NE(row_values_hash(projected, ab), row_values_hash(projected, ba));
}

}  // namespace
}  // namespace set_operations_tests
}  // namespace tarnel::engine::cypher
