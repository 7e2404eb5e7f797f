/*
 * Checks grouping and aggregation over a stream of rows, without the rest of a query. Most tests
 * build rows by hand, parse a RETURN, and pass both to a helper that plans the clause, derives one
 * spec per aggregate, runs the stream to its end and renders the groups as one line of text. That
 * text shows group order as well as values: groups come out in the order their first row arrived,
 * with keys before aggregates. Failures come back as text too, whether the stream fails on opening
 * or while being read.
 */
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/row_set_test_support.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace streamed_aggregate_tests {
namespace {

using row_test::error_text;
using row_test::parse_return;
using row_test::render_rows;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }

// A row binding n to a node (none: unbound) and x to a value.
ResultRow row_of(std::optional<std::uint32_t> node, Value x) {
  ResultRow row;
  if (node) bindings_insert_node(row.node_bindings, "n", *node);
  bindings_insert_value(row.projected, "x", std::move(x));
  return row;
}

// The streaming aggregation of `query`'s RETURN over the rows, keys and aggregates split as the
// clause pipeline splits them.
std::string streamed(CypherExecutor& executor, const ReturnClause& clause,
                     std::vector<ResultRow> rows) {
  std::vector<Clause> clauses;
  clauses.push_back(Clause{Clause::Return{clause}});
  // The plan holds positions in clause.items, not expressions. The specs must therefore be built
  // from the same clause in the order of aggregate_items, or a result would land under another
  // item's name.
  const auto plan = streaming_aggregation_plan(clauses, 0);
  EXPECT_TRUE(plan.has_value());
  // ASSERT_TRUE can't be used in a function that returns a string, so a missing plan is recorded
  // above and then left here before it is dereferenced.
  if (!plan) return "";
  std::vector<StreamAggSpec> specs;
  for (std::size_t a : plan->aggregate_items) {
    specs.push_back(*stream_agg_spec_of(executor, clause.items[a].expression));
  }
  auto stream =
      execute_streaming_aggregation(executor, row_stream_from_vec(std::move(rows), {}), clause,
                                    plan->key_items, plan->aggregate_items, specs);
  // An error can surface here or only once the rows are pulled below. Both get the same prefix, so
  // a case needn't say at which point it fails.
  if (!stream) return "error: " + error_text(stream.error());
  auto collected = collect_row_stream(std::move(*stream));
  if (!collected) return "error: " + error_text(collected.error());
  return render_rows(collected->rows);
}

// A row binding n to `node` under a projected null of the same name, which comes first.
ResultRow shadowed_row(std::uint32_t node, Value x) {
  ResultRow row = row_of(node, std::move(x));
  bindings_insert_value(row.projected, "n", Value::null());
  return row;
}

TEST(StreamingAggregation, GroupsRowsAsTheyStream) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Two of these add up to 2^63, one more than the largest 64-bit integer. In the exact-sum case a
  // third row of -2^62 brings the total back to 2^62, so only the final total may be judged. In
  // the overflow case nothing brings it back, and the error replaces the whole result, including
  // the sound group that came first.
  constexpr std::int64_t kTwo62 = std::int64_t{1} << 62;
  struct Case {
    const char* name;
    const char* query;
    std::vector<ResultRow> rows;
    const char* expected;
  };
  // For the bare variables, count(n) is 1: the first row has a node, the second has none, and in
  // the third the projected null hides the node. count(x) is 2 because only the first row's x is
  // null. Under DISTINCT, k prints before c although the clause names c first.
  const Case cases[] = {
      {"keys 1 and 1.0 are two groups, NaNs one",
       "RETURN x AS k, count(*) AS c",
       {row_of(std::nullopt, i(1)), row_of(std::nullopt, Value::float64(1.0)),
        row_of(std::nullopt, Value::float64(kNaN)), row_of(std::nullopt, Value::float64(kNaN)),
        row_of(std::nullopt, Value::null())},
       "k=Int64(1) c=Int64(1); k=Float64(1.0) c=Int64(1); k=Float64(NaN) c=Int64(2); k=Null "
       "c=Int64(1)"},
      {"no input and no keys",
       "RETURN count(*) AS c, sum(x) AS s, avg(x) AS a, min(x) AS lo, "
       "max(x) AS hi",
       {},
       "c=Int64(0) s=Int64(0) a=Null lo=Null hi=Null"},
      {"no input with keys", "RETURN x AS k, count(*) AS c", {}, ""},
      {"exact sum",
       "RETURN sum(x) AS s",
       {row_of(0, i(kTwo62)), row_of(0, i(kTwo62)), row_of(0, i(-kTwo62))},
       "s=Int64(4611686018427387904)"},
      {"sum overflow fails the query",
       "RETURN n.id AS k, sum(x) AS s",
       {row_of(2, i(1)), row_of(0, i(kTwo62)), row_of(0, i(kTwo62))},
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"count distinct values",
       "RETURN count(DISTINCT x) AS d",
       {row_of(0, i(1)), row_of(0, Value::float64(1.0)), row_of(0, i(2)), row_of(0, i(1))},
       "d=Int64(3)"},
      {"count distinct nodes",
       "RETURN count(DISTINCT n) AS d, count(n) AS c",
       {row_of(0, i(1)), row_of(2, i(1)), row_of(0, i(1)), row_of(std::nullopt, i(1))},
       "d=Int64(2) c=Int64(3)"},
      {"count of bare variables",
       "RETURN count(n) AS cn, count(x) AS cx",
       {row_of(0, Value::null()), row_of(std::nullopt, i(1)), shadowed_row(1, i(2))},
       "cn=Int64(1) cx=Int64(2)"},
      {"distinct rows",
       "RETURN DISTINCT count(*) AS c, x AS k",
       {row_of(0, i(1)), row_of(0, i(2))},
       "k=Int64(1) c=Int64(1); k=Int64(2) c=Int64(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new executor for each case keeps anything one query leaves behind from reaching the next.
    TestExecutor executor;
    EXPECT_EQ(streamed(*executor, parse_return(c.query), c.rows), c.expected);
  }
}

TEST(StreamingAggregation, MergesNodesWhosePropertiesAgree) {
  TestExecutor executor;
  // Nodes 0 (Person, id 7) and 1 (City, id 7) share the key 7; node 2 has 8.
  const ReturnClause by_id =
      parse_return("RETURN n.id AS k, count(*) AS c, sum(x) AS s, min(x) AS lo");
  // Rows on nodes 0 and 1 fall into one group: the sum 1 + 1.0 + 4 turns into a float, 6.0,
  // because one input is a float. The minimum stays Int64(1), since the equal 1.0 comes later and
  // doesn't replace it. Key 7 leads because its first row came first.
  EXPECT_EQ(
      streamed(*executor, by_id,
               {row_of(0, i(1)), row_of(2, i(2)), row_of(1, Value::float64(1.0)), row_of(0, i(4))}),
      "k=Int64(7) c=Int64(3) s=Float64(6.0) lo=Int64(1); k=Int64(8) c=Int64(1) s=Int64(2) "
      "lo=Int64(2)");
}

// Repeats the helper's steps by hand because rendered text would hide what is tested: a node used
// as a key must come out as a node binding, so later clauses can still read its properties.
TEST(StreamingAggregation, KeepsTheBindingsTheKeysUse) {
  TestExecutor executor;
  std::vector<ResultRow> rows = {row_of(2, i(1)), row_of(0, i(2)), row_of(2, i(3))};
  std::vector<Clause> clauses;
  const ReturnClause clause = parse_return("RETURN n, count(*) AS c");
  clauses.push_back(Clause{Clause::Return{clause}});
  const auto plan = streaming_aggregation_plan(clauses, 0);
  ASSERT_TRUE(plan.has_value());
  std::vector<StreamAggSpec> specs = {*stream_agg_spec_of(*executor, clause.items[1].expression)};
  auto stream =
      execute_streaming_aggregation(*executor, row_stream_from_vec(std::move(rows), {}), clause,
                                    plan->key_items, plan->aggregate_items, specs);
  ASSERT_TRUE(stream.has_value());
  // The column names are read before the stream is moved into the collector.
  EXPECT_EQ(stream->columns(), (std::vector<std::string>{"n", "c"}));
  auto collected = collect_row_stream(std::move(*stream));
  ASSERT_TRUE(collected.has_value());
  ASSERT_EQ(collected->rows.size(), 2u);
  // Node 2 appeared first and so leads, although node 0 has the lower number. Its rows are the
  // first and third, which gives the count of 2 below.
  EXPECT_EQ(*collected->rows[0].node_binding("n"), 2u);
  EXPECT_EQ(*collected->rows[1].node_binding("n"), 0u);
  EXPECT_EQ(collected->rows[0].projected_value("c")->as_int64(), 2);
}

TEST(StreamingAggregation, StopsOpeningGroupsAtTheLimit) {
  TestExecutor executor;
  ReturnClause clause = parse_return("RETURN x AS k, count(*) AS c");
  // The hint caps how many groups open, not how many rows are read. A and B fill the two places, C
  // is turned away both times, and the later A still raises its group to 2.
  clause.group_limit_hint = 2;
  EXPECT_EQ(streamed(*executor, clause,
                     {row_of(0, Value::string("A")), row_of(0, Value::string("B")),
                      row_of(0, Value::string("C")), row_of(0, Value::string("A")),
                      row_of(0, Value::string("C"))}),
            "k=String(\"A\") c=Int64(2); k=String(\"B\") c=Int64(1)");
  // A node property key may still merge, so every group opens.
  ReturnClause by_id = parse_return("RETURN n.id AS k, count(*) AS c");
  // Nodes 2, 0 and 1 have ids 8, 7 and 7. Stopping after the first group would lose the key 7 and
  // its two rows, so both groups come out despite a hint of 1.
  by_id.group_limit_hint = 1;
  EXPECT_EQ(streamed(*executor, by_id, {row_of(2, i(0)), row_of(0, i(0)), row_of(1, i(0))}),
            "k=Int64(8) c=Int64(1); k=Int64(7) c=Int64(2)");
}

TEST(StreamingAggregation, EndsWithTheInputsOrTheDeadlinesError) {
  TestExecutor executor;
  const ReturnClause clause = parse_return("RETURN count(*) AS c");
  // A negative delay puts the deadline in the past before the first row is pulled.
  executor->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  EXPECT_EQ(streamed(*executor, clause, {row_of(0, i(1))}),
            std::string("error: ") + kQueryTimeoutText);
}

}  // namespace
}  // namespace streamed_aggregate_tests
}  // namespace tarnel::engine::cypher
