/*
 * Exercises execute_projection, which turns input rows into the output of a RETURN, along with the
 * helpers for aggregate aliases and call parameters. The query text is only parsed to obtain a
 * ReturnClause; a MATCH in it is never run, and the input rows are built by hand. Most tests go
 * through project, while those that change the parsed clause first, setting lazy_eligible,
 * distinct or having, call execute_projection themselves. RunFixture supplies the executor, and
 * its graph provides the node property that one test reads.
 */
#include "engine/graph/cypher/exec/projection/return_clause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace return_clause_tests {
namespace {

using run_test::column_texts;
using run_test::error_text;
using run_test::parse;
using run_test::RunFixture;

// The text must end in a RETURN, since the last clause is read as one. The clause is returned by
// value because q is gone once this function ends.
ReturnClause return_of(const std::string& text) {
  const CypherQuery q = parse(text);
  return q.clauses.back().as<Clause::Return>()->clause;
}

// carry names input values to keep on the output rows although the RETURN does not list them.
Result<RowSet, EngineError> project(RunFixture& f, const std::string& text, RowSet rows,
                                    std::vector<std::string> carry = {}) {
  return execute_projection(f.executor(), return_of(text), std::move(rows), carry);
}

TEST(ExecuteProjection, StarOverNoRowsIsTheColumnStar) {
  RunFixture f;
  // The names behind a star are taken from the rows, so with none to look at it cannot expand and
  // remains a column of its own.
  auto rows = project(f, "MATCH (n) RETURN *", RowSet{});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_TRUE(rows->rows.empty());
  EXPECT_EQ(rows->columns, std::vector<std::string>{"*"});
}

TEST(ExecuteProjection, StarExpandsFromTheFirstRowEachNameOnce) {
  RunFixture f;
  RowSet input;
  ResultRow row;
  // n is bound both as a value and as a node, and age both as a value and as an edge. Each gives
  // one column, filled from the value. Value names come first, then the remaining node m and edge
  // r; the path p gives no column.
  bindings_insert_value(row.projected, "n", Value::string("x"));
  bindings_insert_value(row.projected, "age", Value::int64(3));
  bindings_insert_node(row.node_bindings, "n", 0);
  bindings_insert_node(row.node_bindings, "m", 2);
  bindings_insert_edge(row.edge_bindings, "age", EdgeBinding{0, 2, 0});
  bindings_insert_edge(row.edge_bindings, "r", EdgeBinding{0, 2, 0});
  bindings_insert_path(row.path_bindings, "p", PathBinding{{}, 1, 0});
  input.rows.push_back(row);
  auto rows = project(f, "MATCH (n) RETURN *", std::move(input));
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"n", "age", "m", "r"}));
  EXPECT_EQ(column_texts(*rows, "n"), std::vector<std::string>{"String(\"x\")"});
  EXPECT_EQ(column_texts(*rows, "age"), std::vector<std::string>{"Int64(3)"});
}

TEST(ExecuteProjection, DistinctComparesValuesStrictly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    std::vector<Value> values;
    std::vector<std::string> want;
  };
  // The first of several equal values is the one kept, which is why -0.0 survives and 0.0 is
  // dropped. NaN counts as equal to itself here, unlike under the floating-point == operator, and
  // 1 stays distinct from 1.0.
  const std::vector<Case> cases = {
      {"integer and float differ",
       {Value::int64(1), Value::float64(1.0), Value::int64(1)},
       {"Int64(1)", "Float64(1.0)"}},
      {"NaN equals NaN", {Value::float64(nan), Value::float64(nan)}, {"Float64(NaN)"}},
      {"signed zeros are equal", {Value::float64(-0.0), Value::float64(0.0)}, {"Float64(-0.0)"}},
      {"null once", {Value::null(), Value::null(), Value::string("a")}, {"Null", "String(\"a\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    auto rows = project(f, "RETURN DISTINCT x", run_test::projected_rows("x", c.values));
    ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
    EXPECT_EQ(column_texts(*rows, "x"), c.want);
  }
}

TEST(ExecuteProjection, TestsTheDeadlineOnlyFrom4096Rows) {
  struct Case {
    std::string name;
    std::int64_t rows;
    std::string want;
  };
  // An empty want stands for success. The deadline has passed in both cases, so the row count
  // alone decides: 4,095 rows are projected in full and one more row brings the timeout.
  const std::vector<Case> cases = {{"4,095 rows", 4095, ""},
                                   {"4,096 rows", 4096, kQueryTimeoutText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.executor().deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
    std::vector<Value> values(static_cast<std::size_t>(c.rows), Value::int64(1));
    auto rows = project(f, "RETURN x + 1 AS y", run_test::projected_rows("x", values));
    EXPECT_EQ(rows ? std::string() : error_text(rows.error()), c.want);
  }
}

TEST(ExecuteProjection, ManyRowsKeepTheirOrderAndTheirErrors) {
  RunFixture f;
  std::vector<Value> values;
  // Counting from 1 keeps zero out of the divisor in the first run.
  for (std::int64_t i = 1; i <= 10'000; ++i) values.push_back(Value::int64(i));
  auto rows = project(f, "RETURN 20000 / x AS y", run_test::projected_rows("x", values));
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  ASSERT_EQ(rows->rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Row i held x = i + 1, so a row out of place would show as a wrong quotient. Division
    // truncates: the third row gives 20000 / 3 = 6666.
    ASSERT_EQ(rows->rows[i].projected_value("y")->as_int64(),
              20000 / static_cast<std::int64_t>(i + 1));
  }
  // One zero among 10,000 divisors must fail the whole projection. A failing item is an error
  // here, whereas a failing ORDER BY key merely sorts as null.
  values[7000] = Value::int64(0);
  auto failed = project(f, "RETURN 20000 / x AS y", run_test::projected_rows("x", values));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is<EngineError::CypherExecution>());
  EXPECT_EQ(error_text(failed.error()), "Integer division by zero");
}

TEST(ExecuteProjection, CarriesOnlyValuesTheRowHeld) {
  RunFixture f;
  RowSet input = run_test::projected_rows("a", {Value::int64(5)});
  // The input row holds a but not c, and both are asked for.
  auto rows = project(f, "RETURN a + 1 AS b", std::move(input), {"a", "c"});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(rows->columns, std::vector<std::string>{"b"});
  // The two values are b and the carried a. The absent c is not added as null, and column_texts
  // shows it as "-". Carried values stay out of the column list, which names b alone.
  ASSERT_EQ(rows->rows[0].projected.size(), 2u);
  EXPECT_EQ(column_texts(*rows, "a"), std::vector<std::string>{"Int64(5)"});
  EXPECT_EQ(column_texts(*rows, "c"), std::vector<std::string>{"-"});
}

TEST(ExecuteProjection, DefersAnEligibleReturnUnlessDistinct) {
  RunFixture f;
  ReturnClause lazy = return_of("MATCH (n) RETURN n.name");
  // The flag is set on the clause by hand, so the call below bypasses project, which would parse
  // the text afresh.
  lazy.lazy_eligible = true;
  RowSet input;
  ResultRow row;
  bindings_insert_node(row.node_bindings, "n", 0);
  input.rows.push_back(row);
  auto deferred = execute_projection(f.executor(), lazy, input, {});
  ASSERT_TRUE(deferred.has_value());
  EXPECT_EQ(deferred->columns, std::vector<std::string>{"n.name"});
  // Deferring leaves the projected values empty and hands the items on in deferred_items; only the
  // column name is settled at this point.
  ASSERT_TRUE(deferred->deferred_items.has_value());
  EXPECT_TRUE(deferred->rows[0].projected.empty());

  // DISTINCT has to compare the projected values, so they are computed at once even though the
  // clause is still marked eligible.
  lazy.distinct = true;
  auto eager = execute_projection(f.executor(), lazy, input, {});
  ASSERT_TRUE(eager.has_value());
  EXPECT_FALSE(eager->deferred_items.has_value());
  // Node 0 of the fixture's graph has the name Ada, read here through the node binding.
  EXPECT_EQ(column_texts(*eager, "n.name"), std::vector<std::string>{"String(\"Ada\")"});
}

TEST(ExecuteProjection, HavingFiltersTheProjectedRows) {
  RunFixture f;
  ReturnClause clause = return_of("RETURN x AS y");
  const CypherQuery where = parse("MATCH (n) WHERE y > 1 RETURN n");
  // The predicate is taken from the WHERE of a second parsed query, where it is clause 1 after the
  // MATCH.
  clause.having = where.clauses.at(1).as<Clause::Where>()->clause.predicate;
  // The predicate tests y, a name that exists only once x has been projected, so the filter has to
  // run on the output rows. Of 1, 2 and 3 it drops the 1.
  auto rows = execute_projection(
      f.executor(), clause,
      run_test::projected_rows("x", {Value::int64(1), Value::int64(2), Value::int64(3)}), {});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(column_texts(*rows, "y"), (std::vector<std::string>{"Int64(2)", "Int64(3)"}));
}

TEST(ExecuteProjection, NamesColumnsByTheItemsAsWritten) {
  RunFixture f;
  // Without an alias the source text of an item becomes its column name, and the value is then
  // looked up under that same text.
  auto rows = project(f, "RETURN 1 + 2, x + 1", run_test::projected_rows("x", {Value::int64(1)}));
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"1 + 2", "x + 1"}));
  EXPECT_EQ(column_texts(*rows, "1 + 2"), std::vector<std::string>{"Int64(3)"});
}

TEST(AddAggregateTextAliases, ExposesAnAliasedAggregateUnderItsText) {
  const ReturnClause clause = return_of("MATCH (n) RETURN n.k AS k, count(*) AS c, sum(n.x)");
  std::vector<ResultRow> rows(1);
  bindings_insert_value(rows[0].projected, "k", Value::int64(1));
  bindings_insert_value(rows[0].projected, "c", Value::int64(4));
  // The count stored under its alias c becomes readable as "count(*)" too, so a later expression
  // that repeats the call can find it by its text.
  add_aggregate_text_aliases(rows, clause.items);
  const Value* copy = rows[0].projected_value("count(*)");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->as_int64(), 4);
  // Only aggregates gain such a copy: n.k is also aliased, but nothing is added under its text.
  EXPECT_EQ(rows[0].projected_value("n.k"), nullptr);
}

TEST(EvaluateCallParameters, LaterParameterOfTheSameNameWins) {
  RunFixture f;
  // The same name appears twice, first as the literal 1 and then as the variable x, which the row
  // binds to 9. The result holds a single entry for k, with the later value 9.
  const std::vector<std::pair<std::string, Expression>> parameters = {
      {"k", Expression(Expression::Literal{Value::int64(1)})},
      {"k", Expression(Expression::Variable{"x"})},
  };
  ResultRow row;
  bindings_insert_value(row.projected, "x", Value::int64(9));
  auto values = evaluate_call_parameters(f.executor(), parameters, row);
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(values->at("k").as_int64(), 9);
}

}  // namespace
}  // namespace return_clause_tests
}  // namespace tarnel::engine::cypher
