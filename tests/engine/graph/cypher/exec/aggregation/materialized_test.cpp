/*
 * Runs parsed RETURN and WITH clauses over small hand-made row sets and compares the grouped rows,
 * rendered as text, with literals. Rows bind values, nodes, relationships or paths directly, so
 * each test controls what a key or an argument finds under a name. Value keys, property keys and
 * bare node keys are tested separately, because they differ in how groups form and in which order
 * rows are gathered. Further tests cover the group limit, the bindings carried to the output, the
 * deadline, and agreement between sequential and parallel builds.
 */
#include "engine/graph/cypher/exec/aggregation/materialized.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace materialized_tests {
namespace {

using row_test::error_text;
using row_test::parse_return;
using row_test::render_rows;
using row_test::rows_of;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }
Value s(const char* v) { return Value::string(v); }

RowSet row_set(std::vector<ResultRow> rows) {
  RowSet set;
  set.rows = std::move(rows);
  return set;
}

// Takes the rows by value, so a caller can keep its own set and run it again. A failure is
// returned as text and can stand in the same column as an expected result.
std::string aggregated(CypherExecutor& executor, const ReturnClause& clause,
                       std::vector<ResultRow> rows) {
  auto result = aggregate_materialized(executor, clause, row_set(std::move(rows)));
  if (!result) return "error: " + error_text(result.error());
  return render_rows(result->rows);
}

// Rows binding k and x pairwise.
std::vector<ResultRow> kx(std::vector<Value> ks, std::vector<Value> xs) {
  // The second list must be at least as long as the first, since it is indexed by the number of
  // keys. Its values are moved out one by one.
  std::vector<ResultRow> rows = rows_of("k", std::move(ks));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bindings_insert_value(rows[r].projected, "x", std::move(xs[r]));
  }
  return rows;
}

TEST(AggregateMaterialized, GroupsRowsByValueEquality) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  TestExecutor executor;
  struct Case {
    const char* name;
    const char* query;
    std::vector<ResultRow> rows;
    std::string expected;
  };
  // Without keys an empty input still gives one row, with count and sum 0 and a null average; with
  // a key it gives none. The excursion case passes the 64-bit maximum at its second value and
  // returns with -1, so only the final sum is judged. In the case of mixed kinds the average sees
  // just the 3, and the order across kinds makes the string the minimum and the number the
  // maximum.
  const Case cases[] = {
      {"no keys over nothing",
       "RETURN count(*) AS c, sum(x) AS s, avg(x) AS a",
       {},
       "c=Int64(0) s=Int64(0) a=Null"},
      {"keys over nothing", "RETURN k AS k, count(*) AS c", {}, ""},
      {"first appearance order", "RETURN k AS k, count(*) AS c",
       kx({s("b"), s("a"), s("b")}, {i(1), i(2), i(3)}),
       "k=String(\"b\") c=Int64(2); k=String(\"a\") c=Int64(1)"},
      {"1 and 1.0 differ", "RETURN k AS k, count(*) AS c", kx({i(1), f(1.0)}, {i(0), i(0)}),
       "k=Int64(1) c=Int64(1); k=Float64(1.0) c=Int64(1)"},
      {"NaNs meet", "RETURN k AS k, count(*) AS c", kx({f(kNaN), f(kNaN)}, {i(0), i(0)}),
       "k=Float64(NaN) c=Int64(2)"},
      {"zeros meet", "RETURN k AS k, count(*) AS c", kx({f(-0.0), f(0.0)}, {i(0), i(0)}),
       "k=Float64(-0.0) c=Int64(2)"},
      {"general path", "RETURN k AS k, collect(x) AS xs",
       kx({s("a"), s("b"), s("a")}, {i(1), i(2), i(3)}),
       "k=String(\"a\") xs=List([Int64(1), Int64(3)]); k=String(\"b\") xs=List([Int64(2)])"},
      {"single-pass overflow", "RETURN k AS k, sum(x) AS s",
       kx({s("a"), s("a")}, {i(std::numeric_limits<std::int64_t>::max()), i(1)}),
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"single-pass excursion", "RETURN k AS k, sum(x) AS s",
       kx({s("a"), s("a"), s("a")}, {i(std::numeric_limits<std::int64_t>::max()), i(1), i(-1)}),
       "k=String(\"a\") s=Int64(9223372036854775807)"},
      {"single-pass kinds", "RETURN k AS k, count(x) AS c, avg(x) AS a, min(x) AS lo, max(x) AS hi",
       kx({s("a"), s("a"), s("a")}, {i(3), Value::boolean(true), s("z")}),
       "k=String(\"a\") c=Int64(3) a=Float64(3.0) lo=String(\"z\") hi=Int64(3)"},
      {"key failure", "RETURN k / 0 AS q, count(*) AS c", kx({i(1)}, {i(0)}),
       "error: Integer division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are copied from the constant table, which leaves the case intact for messages.
    EXPECT_EQ(aggregated(*executor, parse_return(c.query), c.rows), c.expected);
  }
}

// Each aggregate must find exactly one row: row 0 supplies the node and the relationship, row 1
// the value 5 and the path. Row 2 binds only the key and is seen by count(*) alone, which gives 3.
TEST(AggregateMaterialized, CountsBareVariablesByWhatTheRowBinds) {
  TestExecutor executor;
  // A node, relationship or path binding counts; a projected value of the name comes first, so a
  // null under the node's name does not; an unbound name does not.
  std::vector<ResultRow> rows = rows_of("k", {s("a"), s("a"), s("a")});
  bindings_insert_node(rows[0].node_bindings, "n", 0);
  bindings_insert_value(rows[0].projected, "x", Value::null());
  bindings_insert_edge(rows[0].edge_bindings, "e", EdgeBinding{0, 1, 7});
  bindings_insert_node(rows[1].node_bindings, "n", 1);
  bindings_insert_value(rows[1].projected, "n", Value::null());
  bindings_insert_value(rows[1].projected, "x", i(5));
  bindings_insert_path(rows[1].path_bindings, "p", PathBinding{{}, 0, 0});
  EXPECT_EQ(aggregated(*executor,
                       parse_return("RETURN k AS k, count(n) AS cn, count(x) AS cx, count(e) AS "
                                    "ce, count(p) AS cp, count(*) AS rows"),
                       std::move(rows)),
            "k=String(\"a\") cn=Int64(1) cx=Int64(1) ce=Int64(1) cp=Int64(1) rows=Int64(3)");
}

TEST(AggregateMaterialized, KeepsTheColumnsOfEveryItem) {
  TestExecutor executor;
  // Column names come from the clause and not from the rows, so they must be there even when no
  // group exists.
  auto result =
      aggregate_materialized(*executor, parse_return("RETURN k AS k, count(*) AS c"), row_set({}));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->rows.empty());
  EXPECT_EQ(result->columns, (std::vector<std::string>{"k", "c"}));
  EXPECT_FALSE(result->deferred_items.has_value());
}

TEST(AggregateMaterialized, GroupLimitHintSkipsLaterValueGroups) {
  TestExecutor executor;
  ReturnClause clause = parse_return("RETURN k AS k, count(*) AS c");
  // Once a and b exist, c opens no group. The fourth row still belongs to a, so its count reaches
  // 2: the limit stops new groups and not the reading of rows.
  clause.group_limit_hint = 2;
  EXPECT_EQ(
      aggregated(*executor, clause, kx({s("a"), s("b"), s("c"), s("a")}, {i(0), i(0), i(0), i(0)})),
      "k=String(\"a\") c=Int64(2); k=String(\"b\") c=Int64(1)");
}

// Nodes 0 (Person id 7) and 1 (City id 7) share an id; node 2 has id 8.
std::vector<ResultRow> node_rows(std::vector<std::uint32_t> nodes) {
  std::vector<ResultRow> rows(nodes.size());
  for (std::size_t r = 0; r < nodes.size(); ++r) {
    bindings_insert_node(rows[r].node_bindings, "n", nodes[r]);
    // Each row carries its own number as x, so a collected list shows which rows a group took and
    // in what order.
    bindings_insert_value(rows[r].projected, "x", i(static_cast<std::int64_t>(r)));
  }
  return rows;
}

TEST(AggregateMaterialized, PropertyKeysGroupByNodeThenMergeInNodeOrder) {
  TestExecutor executor;
  // Rows 0 and 2 bind node 0 and row 1 binds node 1, and both nodes have id 7. Grouping by node
  // first gives [0, 2] and [1], and merging them in node order gives [0, 2, 1] instead of the
  // input order.
  EXPECT_EQ(aggregated(*executor, parse_return("RETURN n.id AS id, collect(x) AS xs"),
                       node_rows({0, 1, 0})),
            "id=Int64(7) xs=List([Int64(0), Int64(2), Int64(1)])");
  ReturnClause limited = parse_return("RETURN n.id AS id, count(*) AS c");
  // Node 1 comes last and shares its id with node 0. If the limit applied to nodes, its row would
  // be lost and the count would be 1 instead of 2.
  limited.group_limit_hint = 1;
  // Every node forms its group before the limit cuts the merged groups.
  EXPECT_EQ(aggregated(*executor, limited, node_rows({0, 2, 1})), "id=Int64(7) c=Int64(2)");
}

TEST(AggregateMaterialized, BareNodeKeysGroupAsTheirValuesWould) {
  TestExecutor executor;
  // Rows 0 and 2 bind node 2; row 3 binds node 0 but projects n as a text, which comes first.
  std::vector<ResultRow> rows = node_rows({2, 0, 2, 0, 1});
  bindings_insert_value(rows[3].projected, "n", s("shadow"));
  // A bare node key is returned as the complete node value, so the expected text spells out labels
  // and properties, including a title that is null.
  const std::string ada =
      "Node(NodeValue { id: 0, labels: [\"Person\"], properties: PropMap([(\"age\", Int64(36)), "
      "(\"id\", Int64(7)), (\"name\", String(\"Ada\")), (\"title\", Null), (\"type\", "
      "String(\"Person\"))]) })";
  const std::string paris =
      "Node(NodeValue { id: 1, labels: [\"City\"], properties: PropMap([(\"id\", Int64(7)), "
      "(\"name\", String(\"Paris\")), (\"title\", Null), (\"type\", String(\"City\"))]) })";
  const std::string bob =
      "Node(NodeValue { id: 2, labels: [\"Person\"], properties: PropMap([(\"age\", Int64(20)), "
      "(\"id\", Int64(8)), (\"name\", String(\"Bob\")), (\"title\", Null), (\"type\", "
      "String(\"Person\"))]) })";
  // Groups follow their first rows: node 2, node 0, the text, then node 1. Row 3 also binds node 0
  // but must not join that group, which is why its x, 3, stands alone.
  EXPECT_EQ(aggregated(*executor, parse_return("RETURN n AS n, collect(x) AS xs"), rows),
            "n=" + bob + " xs=List([Int64(0), Int64(2)]); n=" + ada +
                " xs=List([Int64(1)]); n=String(\"shadow\") xs=List([Int64(3)]); n=" + paris +
                " xs=List([Int64(4)])");
  // Groups met after the limit still gather their rows: node 2's second row counts.
  ReturnClause limited = parse_return("RETURN n AS n, count(*) AS c");
  limited.group_limit_hint = 2;
  // Node 1 arrives third and opens no group. The last two rows belong to nodes already admitted,
  // so both counts become 2.
  EXPECT_EQ(aggregated(*executor, limited, node_rows({2, 0, 1, 0, 2})),
            "n=" + bob + " c=Int64(2); n=" + ada + " c=Int64(2)");
}

TEST(AggregateMaterialized, CarriesTheBindingsOfKeyVariables) {
  TestExecutor executor;
  // The key is a bare variable passed on by WITH, so the output row must still bind n as a node
  // and not only hold its value.
  auto result = aggregate_materialized(*executor, parse_return("WITH n, count(*) AS c"),
                                       row_set(node_rows({2, 0, 2})));
  ASSERT_TRUE(result.has_value());
  // A fatal assertion, because the lines below index both rows.
  ASSERT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(*result->rows[0].node_binding("n"), 2u);
  EXPECT_EQ(*result->rows[1].node_binding("n"), 0u);
  // Here n is only the argument of an aggregate. One row stands for several nodes then, so no node
  // may remain bound to it.
  auto no_keys = aggregate_materialized(*executor, parse_return("WITH count(n) AS c"),
                                        row_set(node_rows({2, 0})));
  ASSERT_TRUE(no_keys.has_value());
  EXPECT_TRUE(no_keys->rows[0].node_bindings.empty());
}

TEST(AggregateMaterialized, TestsTheDeadlineOnlyWhereKeysAreScanned) {
  TestExecutor executor;
  // The deadline lies one nanosecond in the past, so the first test of it fails without any
  // waiting.
  executor->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  // The input is empty and the timeout still appears, so a keyed aggregation tests the deadline
  // even when there is no row to scan.
  EXPECT_EQ(aggregated(*executor, parse_return("RETURN k AS k, count(*) AS c"), {}),
            "error: " + std::string(kQueryTimeoutText));
  // Without keys the same expired deadline goes unnoticed and the row is counted.
  EXPECT_EQ(aggregated(*executor, parse_return("RETURN count(*) AS c"), kx({i(1)}, {i(1)})),
            "c=Int64(1)");
}

// The parallel and the sequential builds give the same rows, on both aggregation paths.
TEST(AggregateMaterialized, ParallelGroupsMatchSequentialOnes) {
  std::vector<ResultRow> rows;
  // 9000 rows over 37 keys give each group about 243 rows. The sums mix integers with 0.5 and stay
  // small enough for a double to hold them exactly, so adding them in another order cannot change
  // the rendered result.
  for (std::int64_t r = 0; r < 9000; ++r) {
    ResultRow row;
    bindings_insert_value(row.projected, "k", i(r % 37));
    bindings_insert_value(row.projected, "x", r % 5 == 0 ? f(0.5) : i(r));
    rows.push_back(std::move(row));
  }
  // The first query uses plain aggregates. The second takes an element of a collected list and
  // sums distinct values, and its first element would reveal a parallel build that gathered rows
  // out of order.
  for (const char* query : {"RETURN k AS k, sum(x) AS s, count(*) AS c, max(x) AS m",
                            "RETURN k AS k, collect(x)[0] AS first, sum(DISTINCT x) AS s"}) {
    SCOPED_TRACE(query);
    TestExecutor sequential, parallel;
    // The two executors differ only in this flag, so a mismatch comes from the parallel build.
    parallel->parallel = true;
    std::string expected = aggregated(*sequential, parse_return(query), rows);
    EXPECT_EQ(aggregated(*parallel, parse_return(query), rows), expected);
    // Two equal error texts would also pass the comparison above. Finding the highest key, 36,
    // shows that real groups were produced.
    EXPECT_NE(expected.find("k=Int64(36)"), std::string::npos);
  }
}

}  // namespace
}  // namespace materialized_tests
}  // namespace tarnel::engine::cypher
