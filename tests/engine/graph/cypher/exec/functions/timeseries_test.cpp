/*
 * Checks the ts_ functions by evaluating single expressions against a small graph that is written
 * to container bytes and opened again. The fixture binds the variables by hand in one row, so no
 * MATCH runs and a variable can point at an edge or at a node that does not exist. Results are
 * compared as debug text, which keeps Float64 and Int64 apart. The tests follow the order in which
 * a call is checked: argument count first, then the channel, then the date arguments.
 */
#include "engine/graph/cypher/exec/functions/timeseries.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace timeseries_tests {
namespace {

// Gives the day number of a civil date, which is the time key of each point in the series below.
std::int64_t day(std::int64_t y, unsigned m, unsigned d) {
  return days_from_civil(CivilDate{y, m, d});
}

// Node 0: a Sensor whose channel x holds 1, 2, NaN, 4 on the first days of 2019-11 to 2020-02.
// Node 1: a Plain node with a series but no timeseries configuration for its type. Node 2: a
// Sensor without series. Node 5 does not exist, yet a series is stored for it.
std::shared_ptr<DirGraph> timeseries_graph() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(1), Value::string("s1"), "Sensor", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(2), Value::string("p1"), "Plain", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(3), Value::string("s2"), "Sensor", {}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each entry starts with a node's position in g.nodes, counted from 0, and not with its id:
  // position 0 is the node with id 1. Node 1 gets x before b, while the error text lists its
  // channels as b, x.
  g.timeseries = fixtures::timeseries_payload({
      {0,
       "x",
       {{day(2019, 11, 1), 1.0},
        {day(2019, 12, 1), 2.0},
        {day(2020, 1, 1), nan},
        {day(2020, 2, 1), 4.0}}},
      {1, "x", {{day(2020, 1, 1), 5.0}}},
      {1, "b", {{day(2020, 1, 1), 5.0}}},
      {5, "x", {{day(2020, 1, 1), 5.0}}},
  });
  // A bare JSON member without enclosing braces. It configures Sensor alone, so p.x finds its
  // series and then fails for want of a configuration of Plain.
  const std::string configs = R"("timeseries_configs":{"Sensor":{"resolution":"month"}})";
  g.extra_metadata.push_back(configs);
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

class TimeseriesFunctions : public ::testing::Test {
 protected:
  // The graph has no edges and three nodes, yet r and gone are bound. That is enough, because the
  // calls look at the binding first: r is refused for being an edge, and gone leads to position 5,
  // where a series exists but no node.
  TimeseriesFunctions()
      : graph_(timeseries_graph()), executor_(new_cypher_executor(*graph_, params_, {})) {
    bindings_insert_node(row_.node_bindings, "n", 0);
    bindings_insert_node(row_.node_bindings, "p", 1);
    bindings_insert_node(row_.node_bindings, "s", 2);
    bindings_insert_node(row_.node_bindings, "gone", 5);
    bindings_insert_edge(row_.edge_bindings, "r", EdgeBinding{0, 1, 0});
  }

  // Returns errors as text with a prefix, so one table can hold values and failures alike.
  std::string eval(const std::string& text) const {
    const EvalResult result =
        evaluate_expression(*executor_, query_test::parse_expression(text), row_);
    if (result) return debug_string(*result);
    return "error: " + query_test::error_text(result.error());
  }

  struct Case {
    const char* input;
    std::string expected;
  };

  void expect_all(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.input);
      EXPECT_EQ(eval(c.input), c.expected);
    }
  }

  // The declaration order matters: members are built from top to bottom, and the executor is
  // created from params_ and *graph_, so both must stand above it.
  QueryParams params_;
  std::shared_ptr<DirGraph> graph_;
  std::unique_ptr<CypherExecutor> executor_;
  ResultRow row_;
};

// A date argument names a whole period and null leaves that side open: null to '2019' adds 1 + 2 =
// 3, and '2019-12' to null adds 2 + 4 = 6. The NaN of January 2020 counts as a gap, so ts_avg over
// 2020 is 4 / 1, while ts_series keeps the month with a Null value. An empty or reversed range
// sums to -0.0 and counts 0, but has no average, minimum or maximum. ts_at gives Null for a bare
// year.
TEST_F(TimeseriesFunctions, AggregateOverPeriodsSkippingGaps) {
  expect_all({
      {"ts_sum(n.x)", "Float64(7.0)"},
      {"ts_count(n.x)", "Int64(3)"},
      {"ts_avg(n.x, '2020')", "Float64(4.0)"},
      {"ts_min(n.x, '2019')", "Float64(1.0)"},
      {"ts_max(n.x, 2020)", "Float64(4.0)"},
      {"ts_at(n.x, '2020-1')", "Null"},
      {"ts_at(n.x, '2019-12-01')", "Float64(2.0)"},
      {"ts_at(n.x, '2019')", "Null"},
      {"ts_at(n.x, date('2019-11-01'))", "Float64(1.0)"},
      {"ts_at(n.x, null)", "Null"},
      {"ts_delta(n.x, '2019-12', '2020-2')", "Float64(2.0)"},
      {"ts_delta(n.x, '2019', '2020')", "Null"},
      {"ts_delta(n.x, null, '2020')", "Null"},
      {"ts_first(n.x)", "Float64(1.0)"},
      {"ts_last(n.x)", "Float64(4.0)"},
      {"ts_series(n.x, '2020')",
       "List([Map(PropMap([(\"time\", String(\"2020-01-01\")), (\"value\", Null)])), "
       "Map(PropMap([(\"time\", String(\"2020-02-01\")), (\"value\", Float64(4.0))]))])"},
      {"ts_sum(n.x, '2030')", "Float64(-0.0)"},
      {"ts_avg(n.x, '2030')", "Null"},
      {"ts_min(n.x, '2030')", "Null"},
      {"ts_max(n.x, '2030')", "Null"},
      {"ts_count(n.x, '2030')", "Int64(0)"},
      {"ts_series(n.x, '2030')", "List([])"},
      {"ts_sum(n.x, null, '2019')", "Float64(3.0)"},
      {"ts_sum(n.x, '2019-12', null)", "Float64(6.0)"},
      {"ts_sum(n.x, '2019-12', '2020-01-15')", "Float64(2.0)"},
      {"ts_sum(n.x, '2021', '2019')", "Float64(-0.0)"},
      {"ts_sum(n.x, null)", "Float64(7.0)"},
  });
}

// ts_at(5) is wrong twice, in its count and in its channel. The count is what gets reported.
TEST_F(TimeseriesFunctions, CheckArityBeforeResolvingTheChannel) {
  expect_all({
      {"ts_at(5)", "error: ts_at() requires 2 arguments: (n.channel, '2020-2')"},
      {"ts_first(n.x, 1)", "error: ts_first() requires 1 argument: (n.channel)"},
      {"ts_last()", "error: ts_last() requires 1 argument: (n.channel)"},
      {"ts_sum()", "error: ts_sum() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"},
      {"ts_count(n.x, 1, 2, 3)",
       "error: ts_count() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"},
      {"ts_series()",
       "error: ts_series() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"},
      {"ts_delta(n.x, 1)",
       "error: ts_delta() requires 3 arguments: (n.channel, '2019-12', '2021-1')"},
  });
}

// The channel is looked up before the type's configuration: p.c reports the missing channel
// although Plain has no configuration either.
TEST_F(TimeseriesFunctions, ReportTheChannelTheyCannotResolve) {
  expect_all({
      {"ts_sum(5)", "error: ts_*() first argument must be a property access (e.g. n.channel)"},
      {"ts_sum(n)", "error: ts_*() first argument must be a property access (e.g. n.channel)"},
      {"ts_sum(r.x)", "error: ts_*(): variable 'r' is not bound to a node"},
      {"ts_sum(m.x)", "error: ts_*(): variable 'm' is not bound to a node"},
      {"ts_sum(s.x)", "error: ts_*(): node 's' has no timeseries data"},
      {"ts_sum(n.y)", "error: ts_*(): channel 'y' not found on node 'n'. Available: [\"x\"]"},
      {"ts_sum(p.c)",
       "error: ts_*(): channel 'c' not found on node 'p'. Available: [\"b\", \"x\"]"},
      {"ts_sum(p.x)", "error: ts_*(): no timeseries config for node type 'Plain'"},
      {"ts_sum(gone.x)", "error: ts_*(): node not found in graph"},
  });
}

// The two divisions by zero show the order. With the unknown channel y the channel error wins and
// the division is not reported; with x the date argument is reached and its own error comes
// through. Dates are checked against the calendar, so 29 February fails in 2023, which is no leap
// year.
TEST_F(TimeseriesFunctions, ReadDateArgumentsAfterTheChannel) {
  expect_all({
      {"ts_sum(n.x, 2.5)",
       "error: ts_*() date argument must be a string, integer, date, or null, got "
       "Float64(2.5)"},
      {"ts_sum(n.x, 300000)", "error: ts_*() invalid year: 300000"},
      {"ts_sum(n.x, '2020-13')", "error: Invalid date: 2020-13 out of range"},
      {"ts_sum(n.x, '2023-02-29')", "error: Invalid date: 2023-2-29 out of range"},
      {"ts_sum(n.x, '2020', 2.5)",
       "error: ts_*() date argument must be a string, integer, date, or null, got "
       "Float64(2.5)"},
      {"ts_sum(n.y, 1 / 0)",
       "error: ts_*(): channel 'y' not found on node 'n'. Available: [\"x\"]"},
      {"ts_sum(n.x, 1 / 0)", "error: Integer division by zero"},
  });
}

}  // namespace
}  // namespace timeseries_tests
}  // namespace tarnel::engine::cypher
