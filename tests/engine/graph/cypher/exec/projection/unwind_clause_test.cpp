/*
 * Checks how UNWIND turns one row into many, first through the parser that reads list-shaped text
 * and then through the clause itself. The clause evaluates its expression for the input rows and
 * binds each element to the alias on an output row of its own. Text that has the shape of a list
 * takes the same path as a real list. The last tests cover dropping the source variable, the work
 * budget and the deadline.
 */
#include "engine/graph/cypher/exec/projection/unwind_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace unwind_clause_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::render_rows;
using row_test::render_value;
using row_test::rows_of;
using row_test::TestExecutor;

std::string parsed(const std::string& text) {
  auto values = parse_unwind_list_text(text);
  // A missing result means the text is no list at all, which differs from an empty list, rendered
  // here as an empty string.
  if (!values) return "not a list";
  std::string out;
  for (const Value& v : *values) {
    if (!out.empty()) out += ", ";
    out += render_value(v);
  }
  return out;
}

TEST(ParseUnwindListText, ReadsListShapedTexts) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // Commas inside quotes or nested brackets do not split, and nested lists and maps stay as text.
  // A blank piece between commas becomes an empty string, but a blank piece after the last comma
  // is dropped. 9223372036854775808 is one more than the largest 64-bit integer, so it is read as
  // a float. The words null and true count only in lower case.
  const Case cases[] = {
      {"scalars", "[1, 2.5, 'a', null, true, x]",
       "Int64(1), Float64(2.5), String(\"a\"), Null, Boolean(true), String(\"x\")"},
      {"empty", "[]", ""},
      {"blank", " [ ] ", ""},
      {"empty piece", "[1, , 2]", "Int64(1), String(\"\"), Int64(2)"},
      {"trailing comma", "[1, 2, ]", "Int64(1), Int64(2)"},
      {"nested stay texts", "[[1, 2], {a: 1}]", "String(\"[1, 2]\"), String(\"{a: 1}\")"},
      {"beyond 64 bits", "[9223372036854775808]", "Float64(9.223372036854776e18)"},
      {"signs", "[+7, -3, +, -]", "Int64(7), Int64(-3), String(\"+\"), String(\"-\")"},
      {"float words", "[inf, -Infinity, NaN, 1e3]",
       "Float64(inf), Float64(-inf), Float64(NaN), Float64(1000.0)"},
      {"quotes kept inside", "[\"a, b\", 'it''s']", "String(\"a, b\"), String(\"it''s\")"},
      {"no unescaping", "['a\\'b']", "String(\"a\\\\'b\")"},
      {"case-sensitive words", "[NULL, True]", "String(\"NULL\"), String(\"True\")"},
      {"not a list", "abc", "not a list"},
      {"one bracket", "[", "not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.text), c.expected);
  }
}

RowSet with_xs(std::vector<Value> xs) {
  RowSet set;
  set.rows = rows_of("xs", std::move(xs));
  set.columns = {"xs"};
  // The list is empty but present, so that unwound can check that the clause clears it.
  set.deferred_items = std::vector<ReturnItem>{};
  return set;
}

std::string unwound(CypherExecutor& executor, std::vector<Value> xs, bool consume = false) {
  UnwindClause clause{parse_expression("xs"), "x", consume, std::nullopt};
  auto result = execute_unwind(executor, clause, with_xs(std::move(xs)));
  if (!result) return "error: " + error_text(result.error());
  // The alias is bound on the rows but is not added to the columns, which stay as they came in.
  EXPECT_EQ(result->columns, std::vector<std::string>{"xs"});
  EXPECT_FALSE(result->deferred_items.has_value());
  std::string out;
  for (const ResultRow& row : result->rows) {
    if (!out.empty()) out += "; ";
    // The value is dereferenced without a check, so every output row must bind x.
    out += render_value(*row.projected_value("x"));
  }
  return out;
}

TEST(UnwindClause, MultipliesRowsByTheirListElements) {
  TestExecutor executor;
  auto list = [](std::vector<Value> v) { return Value::list(std::move(v)); };
  struct Case {
    const char* name;
    std::vector<Value> xs;
    const char* expected;
  };
  // Null and an empty list give no rows, so their input row disappears. A value that is not a
  // list, such as 4 or "abc", gives one row holding the value itself.
  const Case cases[] = {
      {"lists",
       {list({Value::int64(1), Value::int64(2)}), list({Value::int64(3)})},
       "Int64(1); Int64(2); Int64(3)"},
      {"null and empty drop the row", {Value::null(), list({}), Value::int64(4)}, "Int64(4)"},
      {"list text", {Value::string("[1, 'a']")}, "Int64(1); String(\"a\")"},
      {"plain text", {Value::string("abc")}, "String(\"abc\")"},
      {"empty list text", {Value::string("[ ]")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unwound(*executor, c.xs), c.expected);
  }
}

TEST(UnwindClause, ConsumesTheSourceVariable) {
  TestExecutor executor;
  UnwindClause clause{parse_expression("xs"), "x", true, std::nullopt};
  RowSet input = with_xs({Value::list({Value::int64(1), Value::int64(2)})});
  // The extra binding shows that consuming removes xs alone: keep is repeated on both output rows,
  // while xs is gone.
  bindings_insert_value(input.rows[0].projected, "keep", Value::int64(9));
  auto result = execute_unwind(*executor, clause, std::move(input));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(render_rows(result->rows), "keep=Int64(9) x=Int64(1); keep=Int64(9) x=Int64(2)");
}

TEST(UnwindClause, ChecksTheBudgets) {
  TestExecutor executor;
  executor->work_budget = std::make_shared<WorkBudget>(3);
  std::vector<Value> four = {Value::int64(1), Value::int64(2), Value::int64(3), Value::int64(4)};
  // A single list of 4 elements already exceeds the budget of 3, so the failure is reported for
  // the collection.
  EXPECT_EQ(unwound(*executor, {Value::list(four)}),
            "error: Query produced 4 work units while executing UNWIND collection, exceeding the "
            "max_work_units budget of 3. Add a LIMIT clause or raise max_work_units.");
  // Each list of 2 fits the budget by itself, but together they make 4 rows, so the output total
  // is checked as well and has its own message.
  EXPECT_EQ(unwound(*executor, {Value::list({Value::int64(1), Value::int64(2)}),
                                Value::list({Value::int64(3), Value::int64(4)})}),
            "error: Query produced 4 rows while executing UNWIND, exceeding the max_work_units "
            "budget of 3. Add a LIMIT clause or raise max_work_units.");
  TestExecutor deadline;
  deadline->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  // There are no input rows, so the deadline has to be looked at even when there is nothing to
  // unwind.
  EXPECT_EQ(unwound(*deadline, {}), "error: " + std::string(kQueryTimeoutText));
}

}  // namespace
}  // namespace unwind_clause_tests
}  // namespace tarnel::engine::cypher
