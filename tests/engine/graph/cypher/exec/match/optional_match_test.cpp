/*
 * Checks that OPTIONAL MATCH extends each incoming row with its matches, or keeps it once with
 * Null for the new variables when nothing matches. Incoming rows are built by hand, run through
 * execute_optional_match and compared as text. Further tests cover values a row already carries, a
 * clause that opens the query and has no incoming rows, and the limits on rows and on work. A
 * fresh fixture is made for each case, so no budget or state carries over.
 */
#include "engine/graph/cypher/exec/match/optional_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_support.h"

namespace tarnel::engine::cypher {
namespace optional_match_tests {
namespace {

using namespace match_clause_test;

// Persons 0-5 (age i + 1); City 6; LIVES_IN 0→6 (edge 0), 1→6 (1), 1→6 (2); KNOWS i→i+1 for
// i < 5 (edges 3-7).
match_test::Graph town() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 6; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(i + 1)});
  }
  g.nodes.push_back({"City", "c6", 0});
  g.edges.push_back({0, 6, "LIVES_IN", {}});
  g.edges.push_back({1, 6, "LIVES_IN", {}});
  g.edges.push_back({1, 6, "LIVES_IN", {}});
  for (std::uint32_t i = 0; i < 5; ++i) g.edges.push_back({i, i + 1, "KNOWS", {}});
  return g;
}

// Builds the incoming rows as an earlier clause would leave them, with the variable a already
// bound to a node. The patterns below then start from that node instead of scanning for one.
std::vector<ResultRow> persons(std::initializer_list<std::uint32_t> nodes) {
  std::vector<ResultRow> rows;
  for (const std::uint32_t n : nodes) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, "a", n);
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::string kNull = debug_string(Value::null());

TEST(ExecuteOptionalMatch, KeepsEveryIncomingRowWithItsMatchesOrNulls) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<ResultRow> rows;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases;
  // Person 3 has no LIVES_IN edge and gets the null row; person 1 has the parallel edges 1 and 2
  // and gets one row for each.
  cases.push_back({"no edge gives the null row, three edges three rows",
                   "OPTIONAL MATCH (a)-[r:LIVES_IN]->(c) RETURN a",
                   persons({3, 1}),
                   {"a=3 r=" + kNull + " c=" + kNull, "a=1 c=6 r=#1", "a=1 c=6 r=#2"}});
  // The edge 0→6 does match, but the city's age is 0, so the condition fails. The WHERE belongs to
  // the optional part: it turns the match into a null row and does not drop the incoming row.
  cases.push_back({"a WHERE that rejects every match gives the null row",
                   "OPTIONAL MATCH (a)-[r:LIVES_IN]->(c) WHERE c.age > 5 RETURN a",
                   persons({0}),
                   {"a=0 r=" + kNull + " c=" + kNull}});
  // Edge 0 is taken by r, so d cannot be person 0 again. What remains for s are the edges 1 and 2,
  // both from person 1.
  cases.push_back({"a second pattern may not reuse the first one's edge",
                   "OPTIONAL MATCH (a)-[r:LIVES_IN]->(c), (d)-[s:LIVES_IN]->(c) RETURN a",
                   persons({0}),
                   {"a=0 c=6 d=1 r=#0 s=#1", "a=0 c=6 d=1 r=#0 s=#2"}});
  // Person 0 has a single LIVES_IN edge, so d = a could hold only if r and s shared it.
  cases.push_back({"a reused edge leaves nothing but the null row",
                   "OPTIONAL MATCH (a)-[r:LIVES_IN]->(c), (d)-[s:LIVES_IN]->(c) WHERE d = a "
                   "RETURN a",
                   persons({0}),
                   {"a=0 r=" + kNull + " c=" + kNull + " d=" + kNull + " s=" + kNull}});
  cases.push_back({"a path variable is bound per row and Null in the null row",
                   "OPTIONAL MATCH p = (a)-[:LIVES_IN]->(c) RETURN p",
                   persons({0, 2}),
                   {"a=0 c=6 p=0>6", "a=2 c=" + kNull + " p=" + kNull}});
  // The cases are taken by non-const reference because the loop moves their rows out and sorts
  // their expected texts.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(town());
    auto out =
        execute_optional_match(f.executor(), match_clause(c.text), rows_of(std::move(c.rows)));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    // Parallel edges come in the backend's adjacency order.
    std::vector<std::string> got = row_texts(out->rows);
    std::sort(got.begin(), got.end());
    std::sort(c.expected.begin(), c.expected.end());
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ExecuteOptionalMatch, ValuesTheRowAlreadyHoldsStayInTheNullRow) {
  MatchFixture f(town());
  ResultRow row;
  bindings_insert_node(row.node_bindings, "a", 3);
  // The incoming row already has a value under r, the name the pattern uses for its edge. Person 3
  // has no such edge, so the null row is built; it may fill in c but must not overwrite r.
  bindings_insert_value(row.projected, "r", Value::string("kept"));
  auto out = execute_optional_match(f.executor(),
                                    match_clause("OPTIONAL MATCH (a)-[r:LIVES_IN]->(c) RETURN a"),
                                    rows_of({std::move(row)}));
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  EXPECT_EQ(
      row_texts(out->rows),
      std::vector<std::string>{"a=3 r=" + debug_string(Value::string("kept")) + " c=" + kNull});
}

// The property value is the variable v, read anew from each row. Null equals no age and gives the
// null row, while 2 finds person 1, whose age is i + 1 = 2.
TEST(ExecuteOptionalMatch, AConditionOnANullRowValueMatchesNoNode) {
  MatchFixture f(town());
  auto out = execute_optional_match(
      f.executor(), match_clause("OPTIONAL MATCH (p:Person {age: v}) RETURN p"),
      rows_of({projected_row({{"v", Value::null()}}), projected_row({{"v", Value::int64(2)}})}));
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  EXPECT_EQ(row_texts(out->rows),
            (std::vector<std::string>{"v=" + kNull + " p=" + kNull, "p=1 v=Int64(2)"}));
}

TEST(ExecuteOptionalMatch, OpeningTheQueryItRunsAsMatchOrYieldsOneAllNullRow) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"OPTIONAL MATCH (c:City) RETURN c", {"c=6"}},
      {"OPTIONAL MATCH (c:City) WHERE c.age > 0 RETURN c", {"c=" + kNull}},
      {"OPTIONAL MATCH p = (x:Nobody)-[r]->(y) RETURN p",
       {"x=" + kNull + " r=" + kNull + " y=" + kNull + " p=" + kNull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MatchFixture f(town());
    // The row set has a column but no rows. Even so one row comes out, and the columns are passed
    // on unchanged.
    RowSet none;
    none.columns = {"k"};
    auto out = execute_optional_match(f.executor(), match_clause(c.text), std::move(none));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    EXPECT_EQ(row_texts(out->rows), c.expected);
    EXPECT_EQ(out->columns, std::vector<std::string>{"k"});
  }
}

// Two limits share the value 5. Persons 0 to 4 know one person each and fill the row limit
// exactly; person 5 knows nobody, yet its null row is the sixth. In the last case a single
// incoming row matches six persons, and the expansion reports that as work units.
TEST(ExecuteOptionalMatch, CountsProducedRowsAndEachRunsMatchesAgainstTheBudget) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<ResultRow> rows;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"five rows pass", "OPTIONAL MATCH (a)-[:KNOWS]->(b) RETURN b",
                   persons({0, 1, 2, 3, 4}), ""});
  cases.push_back({"the sixth row fails, a null row too",
                   "OPTIONAL MATCH (a)-[:KNOWS]->(b) RETURN b", persons({0, 1, 2, 3, 4, 5}),
                   budget_text(6, "rows", "OPTIONAL MATCH", 5)});
  cases.push_back({"six matches of one row", "OPTIONAL MATCH (x:Person) RETURN x", persons({0}),
                   budget_text(6, "work units", "OPTIONAL MATCH expansion", 5)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(town());
    f.set_budget(5);
    auto out =
        execute_optional_match(f.executor(), match_clause(c.text), rows_of(std::move(c.rows)));
    // An empty text stands for success, so an unexpected error shows up with its message.
    EXPECT_EQ(out ? std::string() : error_text(out.error()), c.expected);
  }
}

}  // namespace
}  // namespace optional_match_tests
}  // namespace tarnel::engine::cypher
