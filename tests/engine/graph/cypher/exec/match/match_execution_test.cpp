/*
 * Runs MATCH clauses through execute_match on small graphs and checks the rows that come out,
 * mostly as text in a fixed order. A MatchFixture holds the graph and the executor, match_clause
 * parses the query text, and a test may then set hints, anchors, a budget or a cancel flag before
 * the call. An empty incoming row set takes the start route, while incoming rows are each joined
 * with the matches; several tests check both routes. Node and edge numbers in the expected texts
 * are positions in the lists built by people() and hub().
 */
#include "engine/graph/cypher/exec/match/match_execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/match_indexed_join.h"
#include "tests/engine/graph/cypher/exec/match/match_test_support.h"

namespace tarnel::engine::cypher {
namespace match_execution_tests {
namespace {

using namespace match_clause_test;

// Persons 0-11 (age i % 10 + 1, name "p<i>"), cities 12 and 13; KNOWS i→i+1 for i < 11 (edges
// 0-10); LIVES_IN 0→12 (11), 1→12 (12), 2→13 (13).
match_test::Graph people() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 12; ++i) {
    // Ages run from 1 to 10 and then wrap, so nodes 10 and 11 repeat ages 1 and 2. A join on age
    // finds two nodes for each of these values and one for 3 to 10, which gives the total of 12 in
    // the indexed join cases.
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(i % 10 + 1)});
  }
  g.nodes.push_back({"City", "c12", 0});
  g.nodes.push_back({"City", "c13", 0});
  // The push order fixes the edge numbers: eleven KNOWS edges come first, so the first LIVES_IN
  // edge is 11. Expected texts such as r=#11 break if an edge is inserted before them.
  for (std::uint32_t i = 0; i < 11; ++i) g.edges.push_back({i, i + 1, "KNOWS", {}});
  g.edges.push_back({0, 12, "LIVES_IN", {}});
  g.edges.push_back({1, 12, "LIVES_IN", {}});
  g.edges.push_back({2, 13, "LIVES_IN", {}});
  return g;
}

// Node 0 with R edges to nodes 1..n.
match_test::Graph hub(std::uint32_t n) {
  match_test::Graph g;
  g.nodes.push_back({"Hub", "h", 0});
  // Counting from 1 makes i the index of the leaf just pushed, since the hub already took index 0.
  for (std::uint32_t i = 1; i <= n; ++i) {
    g.nodes.push_back({"Leaf", "l" + std::to_string(i), 0});
    g.edges.push_back({0, i, "R", {}});
  }
  return g;
}

// The row looks as if an earlier clause had bound the variable, so a pattern that uses the same
// name can match no other node there.
ResultRow node_row(const std::string& name, std::uint32_t node) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, name, node);
  return row;
}

// x counts from 1 to stay in step with the ages of people(): x = 3 finds node 2, and values above
// 10 find nobody. With as_float the same numbers arrive as Float64, which tells numeric equality
// from equality of type and value.
std::vector<ResultRow> numbered_rows(std::size_t n, bool as_float = false) {
  std::vector<ResultRow> rows;
  for (std::size_t i = 1; i <= n; ++i) {
    const Value x = as_float ? Value::float64(static_cast<double>(i))
                             : Value::int64(static_cast<std::int64_t>(i));
    rows.push_back(projected_row({{"x", x}}));
  }
  return rows;
}

// With the default rows the clause starts the query; otherwise the rows are the incoming side of
// the join. The predicate is passed as a plain pointer, so it has to live until the call returns.
Result<RowSet, EngineError> run(MatchFixture& f, const MatchClause& clause,
                                std::vector<ResultRow> rows = {},
                                const Predicate* predicate = nullptr) {
  return execute_match(f.executor(), clause, rows_of(std::move(rows)), predicate);
}

TEST(ExecuteMatch, AnEmptyRowSetStartsTheQueryAndRowsAreJoinedOneByOne) {
  MatchFixture f(people());
  const MatchClause clause = match_clause("MATCH (c:City) RETURN c");
  auto start = run(f, clause);
  ASSERT_TRUE(start.has_value()) << error_text(start.error());
  EXPECT_EQ(row_texts(start->rows), (std::vector<std::string>{"c=12", "c=13"}));

  // Incoming rows form the outer loop: both cities are joined to x = 1 before x = 2 has its turn,
  // which gives 2 times 2 = 4 rows in this order.
  auto joined = run(f, clause, numbered_rows(2));
  ASSERT_TRUE(joined.has_value()) << error_text(joined.error());
  EXPECT_EQ(row_texts(joined->rows),
            (std::vector<std::string>{"c=12 x=Int64(1)", "c=13 x=Int64(1)", "c=12 x=Int64(2)",
                                      "c=13 x=Int64(2)"}));
}

TEST(ExecuteMatch, KeepsTheIncomingColumnsAndJoinsOnlyConsistentMatches) {
  MatchFixture f(people());
  // Person 1 lives in city 12, but person 3 has no LIVES_IN edge, so the second row finds no match
  // that agrees with its a and drops out. The column list stays as it came in, although c is now
  // bound.
  RowSet rows = rows_of({node_row("a", 1), node_row("a", 3)});
  rows.columns = {"a"};
  auto out = execute_match(f.executor(), match_clause("MATCH (a)-[:LIVES_IN]->(c) RETURN c"),
                           std::move(rows), nullptr);
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  EXPECT_EQ(out->columns, std::vector<std::string>{"a"});
  EXPECT_EQ(row_texts(out->rows), std::vector<std::string>{"a=1 c=12"});
}

TEST(ExecuteMatch, PatternsOfOneClauseNeverShareAnEdge) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<ResultRow> rows;
    std::vector<std::string> expected;
  };
  // Three LIVES_IN edges taken twice give nine pairs. The three pairs that would use one edge for
  // both r and s are left out, which leaves these six.
  const std::vector<std::string> distinct_edges = {
      "a=0 b=12 c=1 d=12 r=#11 s=#12", "a=0 b=12 c=2 d=13 r=#11 s=#13",
      "a=1 b=12 c=0 d=12 r=#12 s=#11", "a=1 b=12 c=2 d=13 r=#12 s=#13",
      "a=2 b=13 c=0 d=12 r=#13 s=#11", "a=2 b=13 c=1 d=12 r=#13 s=#12"};
  std::vector<std::string> with_row;
  for (const std::string& text : distinct_edges) with_row.push_back(text + " z=Int64(0)");
  std::vector<Case> cases;
  cases.push_back(
      {"start", "MATCH (a)-[r:LIVES_IN]->(b), (c)-[s:LIVES_IN]->(d) RETURN a", {}, distinct_edges});
  cases.push_back({"incoming row",
                   "MATCH (a)-[r:LIVES_IN]->(b), (c)-[s:LIVES_IN]->(d) RETURN a",
                   {},
                   with_row});
  cases.back().rows.push_back(projected_row({{"z", Value::int64(0)}}));
  // One of these two patterns has an edge, so there is no second edge to keep apart. The lone (b)
  // is already bound by the first pattern and adds no rows: three edges, three rows.
  cases.push_back({"one pattern with an edge applies no rule",
                   "MATCH (a)-[r:LIVES_IN]->(b), (b) RETURN a",
                   {},
                   {"a=0 b=12 r=#11", "a=1 b=12 r=#12", "a=2 b=13 r=#13"}});
  // The loop variable is not const because each case gives its rows away to run.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(people());
    auto out = run(f, match_clause(c.text), std::move(c.rows));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    EXPECT_EQ(row_texts(out->rows), c.expected);
  }
}

TEST(ExecuteMatch, LimitHintBoundsTheRowsThatLeave) {
  MatchFixture f(people());
  MatchClause clause = match_clause("MATCH (c:City) RETURN c");
  // Each incoming row joins two cities, so x = 1 and x = 2 give four rows and x = 3 gives the
  // fifth and last, with city 12. Without the hint 1000 rows would give 2000.
  clause.limit_hint = 5;
  auto joined = run(f, clause, numbered_rows(1000));
  ASSERT_TRUE(joined.has_value()) << error_text(joined.error());
  EXPECT_EQ(joined->rows.size(), 5u);
  EXPECT_EQ(row_text(joined->rows.back()), "c=12 x=Int64(3)");

  clause.limit_hint = 1;
  auto start = run(f, clause);
  ASSERT_TRUE(start.has_value()) << error_text(start.error());
  EXPECT_EQ(row_texts(start->rows), std::vector<std::string>{"c=12"});

  // The two patterns together have 12 times 2 = 24 combinations. The hint counts finished rows,
  // not matches of one pattern, so the output stops after the first city of person 1.
  MatchClause two = match_clause("MATCH (a:Person), (c:City) RETURN c");
  two.limit_hint = 3;
  auto joined_start = run(f, two);
  ASSERT_TRUE(joined_start.has_value()) << error_text(joined_start.error());
  EXPECT_EQ(row_texts(joined_start->rows),
            (std::vector<std::string>{"a=0 c=12", "a=0 c=13", "a=1 c=12"}));
}

TEST(ExecuteMatch, ChecksEachJoinRunAgainstTheWorkUnits) {
  struct Case {
    std::uint32_t leaves;
    std::string expected;
  };
  // The bound is inclusive: 100 matches for the single incoming row fit a budget of 100, while 101
  // fail. The error names the amount reached, the unit, the stage and the budget.
  const std::vector<Case> cases = {
      {100, ""},
      {101, budget_text(101, "work units", "MATCH join", 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaves);
    MatchFixture f(hub(c.leaves));
    f.set_budget(100);
    auto out = run(f, match_clause("MATCH (h)-[:R]->(x) RETURN x"), {node_row("h", 0)});
    // Success is written as an empty text, so one comparison covers both the passing and the
    // failing case.
    EXPECT_EQ(out ? std::string() : error_text(out.error()), c.expected);
    if (out) {
      EXPECT_EQ(out->rows.size(), 100u);
    }
  }
}

TEST(ExecuteMatch, ChecksTheStartExpansionAgainstTheWorkUnits) {
  // Without incoming rows the work is charged to the stage "MATCH expansion" instead of "MATCH
  // join". The pattern finds 12 persons, so 12 units are just enough, and a budget of 11 fails
  // with 12 reported.
  for (const std::uint64_t budget : {11u, 12u}) {
    SCOPED_TRACE(budget);
    MatchFixture f(people());
    f.set_budget(budget);
    auto out = run(f, match_clause("MATCH (p:Person) RETURN p"));
    if (budget == 11) {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(error_text(out.error()), budget_text(12, "work units", "MATCH expansion", 11));
    } else {
      ASSERT_TRUE(out.has_value()) << error_text(out.error());
      EXPECT_EQ(out->rows.size(), 12u);
    }
  }
}

TEST(ExecuteMatch, TheDistinctNodeHintKeepsOneRowPerNodeAndIsUndoneByARejectedRow) {
  struct Case {
    std::string name;
    std::string where;  // handed over; empty: none
    std::vector<std::string> expected;
  };
  // Persons 0 and 1 share city 12, so the hint alone leaves out person 1. Persons 0, 1 and 2 have
  // ages 1, 2 and 3, so a.age < 3 rejects person 2; the result is then the one without the hint,
  // and person 1 is back. Skipping duplicates while rows are rejected could lose a city: if person
  // 0 failed the predicate, the skipped person 1 might have passed. In the last case the cities
  // have age 0, so the three rows stay.
  const std::vector<Case> cases = {
      {"hint alone", "", {"a=0 c=12", "a=2 c=13"}},
      {"rejected row undoes the hint", "a.age < 3", {"a=0 c=12", "a=1 c=12"}},
      {"predicate on the hinted variable turns it off",
       "c.age = 0",
       {"a=0 c=12", "a=1 c=12", "a=2 c=13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(people());
    MatchClause clause = match_clause("MATCH (a)-[:LIVES_IN]->(c) RETURN count(DISTINCT c)");
    clause.distinct_node_hint = DistinctNodeHint{"c", true};
    std::optional<Predicate> where;
    // The condition is parsed inside a helper query. The pointer handed to run leads into the
    // optional, which outlives the call.
    if (!c.where.empty()) where = where_of("MATCH (a) WHERE " + c.where + " RETURN a");
    auto out = run(f, clause, {}, where ? &*where : nullptr);
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    EXPECT_EQ(row_texts(out->rows), c.expected);
  }
}

TEST(ExecuteMatch, TheDistinctNodeHintSpansIncomingRowsOnlyForAggregates) {
  for (const bool aggregate_only : {true, false}) {
    SCOPED_TRACE(aggregate_only);
    MatchFixture f(people());
    MatchClause clause = match_clause("MATCH (a)-[:LIVES_IN]->(c) RETURN count(DISTINCT c)");
    clause.distinct_node_hint = DistinctNodeHint{"c", aggregate_only};
    auto out = run(f, clause, numbered_rows(2));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    // With aggregate_only the nodes already seen carry over between incoming rows: x = 1 yields
    // cities 12 and 13, so x = 2 adds nothing. count(DISTINCT c) is 2 either way. Without it both
    // incoming rows keep their three matches, 2 times 3 = 6.
    if (aggregate_only) {
      EXPECT_EQ(row_texts(out->rows),
                (std::vector<std::string>{"a=0 c=12 x=Int64(1)", "a=2 c=13 x=Int64(1)"}));
    } else {
      EXPECT_EQ(out->rows.size(), 6u);
    }
  }
}

TEST(ExecuteMatch, AHandedOverPredicateFiltersTheStartAndCountsAgainstTheHint) {
  MatchFixture f(people());
  MatchClause clause = match_clause("MATCH (p:Person) RETURN p");
  clause.limit_hint = 2;
  // Persons 5 to 9 have ages 6 to 10 and pass. The hint of 2 counts rows that passed the
  // predicate; counting before the filter would stop at persons 0 and 1 and return nothing.
  const Predicate older = where_of("MATCH (p) WHERE p.age > 5 RETURN p");
  auto filtered = run(f, clause, {}, &older);
  ASSERT_TRUE(filtered.has_value()) << error_text(filtered.error());
  EXPECT_EQ(row_texts(filtered->rows), (std::vector<std::string>{"p=5", "p=6"}));

  auto plain = run(f, clause);
  ASSERT_TRUE(plain.has_value()) << error_text(plain.error());
  EXPECT_EQ(row_texts(plain->rows), (std::vector<std::string>{"p=0", "p=1"}));

  // Persons of age 5 or less come back as well here, so a caller that passes rows still has to
  // filter the result.
  clause.limit_hint.reset();
  auto with_rows = run(f, clause, numbered_rows(1), &older);
  ASSERT_TRUE(with_rows.has_value()) << error_text(with_rows.error());
  EXPECT_EQ(with_rows->rows.size(), 12u) << "with incoming rows the predicate is not applied here";
}

TEST(ExecuteMatch, RowBindingsWinOverAnchorsAndProjectedNodesAreBound) {
  MatchFixture f(people());
  MatchClause clause = match_clause("MATCH (x:Person) RETURN x");
  // The anchor fixes x to node 7 as long as the row leaves x open. A row that binds x to 3 gives
  // x=3, not an empty result from a conflict between the two.
  clause.node_anchors = {{"x", 7}};
  auto anchored = run(f, clause);
  ASSERT_TRUE(anchored.has_value()) << error_text(anchored.error());
  EXPECT_EQ(row_texts(anchored->rows), std::vector<std::string>{"x=7"});
  auto bound = run(f, clause, {node_row("x", 3)});
  ASSERT_TRUE(bound.has_value()) << error_text(bound.error());
  EXPECT_EQ(row_texts(bound->rows), std::vector<std::string>{"x=3"});

  // A projected node reference counts as a binding of x: node 4 has one outgoing KNOWS edge, so y
  // is 5.
  auto projected = run(f, match_clause("MATCH (x)-[:KNOWS]->(y) RETURN y"),
                       {projected_row({{"x", Value::node_ref(4)}})});
  ASSERT_TRUE(projected.has_value()) << error_text(projected.error());
  ASSERT_EQ(projected->rows.size(), 1u);
  EXPECT_EQ(*projected->rows.front().node_binding("y"), 5u);

  // The text equals the name of node 12, yet x already holds a value that is not a node, so the
  // row drops out instead of x being bound afresh.
  auto text = run(f, match_clause("MATCH (x:City) RETURN x"),
                  {projected_row({{"x", Value::string("c12")}})});
  ASSERT_TRUE(text.has_value()) << error_text(text.error());
  EXPECT_TRUE(text->rows.empty()) << "a projected text is no node and matches none";
}

TEST(ExecuteMatch, JoinsManyRowsThroughTheValueIndexWithItsStrictEquality) {
  struct Case {
    std::string name;
    std::size_t rows;
    bool as_float;
    std::vector<std::string> first;  // the rows of x = 1 and 2
    std::size_t total;
  };
  const std::vector<std::string> ones_and_twos = {"x=Int64(1) p=0", "x=Int64(1) p=10",
                                                  "x=Int64(2) p=1", "x=Int64(2) p=11"};
  // The route changes between 63 and 64 incoming rows. The matcher compares numbers across types,
  // so 1.0 finds age 1; the value index wants the same type too, so 64 float rows find nothing.
  // Integer rows give the same result by either route. The total stays 12 for 63 and for 100 rows
  // because no age is above 10.
  const std::vector<Case> cases = {
      {"100 rows, indexed", 100, false, ones_and_twos, 12},
      {"63 rows, matcher", 63, false, ones_and_twos, 12},
      {"63 float rows find equal integers",
       63,
       true,
       {"x=Float64(1.0) p=0", "x=Float64(1.0) p=10", "x=Float64(2.0) p=1", "x=Float64(2.0) p=11"},
       12},
      {"64 float rows do not", 64, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(people());
    auto out = run(f, match_clause("MATCH (p:Person {age: x}) RETURN p"),
                   numbered_rows(c.rows, c.as_float));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    EXPECT_EQ(out->rows.size(), c.total);
    std::vector<std::string> first;
    // The bound of at most four keeps the loop inside the result, which is empty in the last case.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, out->rows.size()); ++i) {
      const ResultRow& row = out->rows[i];
      first.push_back("x=" + debug_string(*row.projected_value("x")) +
                      " p=" + std::to_string(*row.node_binding("p")));
    }
    EXPECT_EQ(first, c.first);
  }
}

TEST(ExecuteMatch, TheIndexedJoinBudgetsItsRowsAndLeavesBoundRowsToTheMatcher) {
  MatchFixture f(people());
  // x = 1 alone finds nodes 0 and 10, so its second row already exceeds a budget of 1. The unit in
  // the error is rows here, not the work units of the join and expansion stages.
  f.set_budget(1);
  auto over = run(f, match_clause("MATCH (p:Person {age: x}) RETURN p"), numbered_rows(64));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(error_text(over.error()), budget_text(2, "rows", "MATCH indexed join", 1));

  MatchFixture g(people());
  // There are enough rows for the indexed join, but two of them bind p already. x = 1 with p = 10
  // agrees, since node 10 has age 1. x = 2 with p = 10 does not and disappears, so the next row is
  // x = 3 with node 2. A lookup by age alone would also join node 0 to the first row.
  std::vector<ResultRow> rows = numbered_rows(64);
  bindings_insert_node(rows[0].node_bindings, "p", 10);
  bindings_insert_node(rows[1].node_bindings, "p", 10);
  auto bound = run(g, match_clause("MATCH (p:Person {age: x}) RETURN p"), std::move(rows));
  ASSERT_TRUE(bound.has_value()) << error_text(bound.error());
  ASSERT_FALSE(bound->rows.empty());
  EXPECT_EQ(row_text(bound->rows.front()), "p=10 x=Int64(1)");
  ASSERT_GE(bound->rows.size(), 2u);
  EXPECT_EQ(row_text(bound->rows[1]), "p=2 x=Int64(3)") << "p=10 has age 1, not 2";
}

TEST(PrepareIndexedJoin, IndexesOnlyASingleTypedNodeEqualToARowValue) {
  struct Case {
    std::string text;
    bool indexed;
  };
  // An index needs one named node with one existing type and a single property whose value comes
  // from the row. Each false case breaks a condition: a special key, a second property or label,
  // no type, no variable, a constant, a type without nodes, or an edge in the pattern.
  const std::vector<Case> cases = {
      {"MATCH (p:Person {age: x}) RETURN p", true},
      {"MATCH (p:Person {age: q.age}) RETURN p", true},
      {"MATCH (p:Person {id: x}) RETURN p", false},
      {"MATCH (p:Person {title: x}) RETURN p", false},
      {"MATCH (p:Person {name: x}) RETURN p", false},  // the declared title field
      {"MATCH (p:Person {age: x, code: y}) RETURN p", false},
      {"MATCH (p:Person:Extra {age: x}) RETURN p", false},
      {"MATCH (p {age: x}) RETURN p", false},
      {"MATCH (:Person {age: x}) RETURN 1", false},
      {"MATCH (p:Person {age: 3}) RETURN p", false},
      {"MATCH (p:Nobody {age: x}) RETURN p", false},
      {"MATCH (p:Person {age: x})-[:KNOWS]->(q) RETURN p", false},
  };
  // The alias makes name the title field of Person, so {name: x} is refused in the same way as
  // {title: x}.
  MatchFixture f(people());
  (*f.mutable_graph().title_field_aliases)["Person"] = "name";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Two layers are checked: the outer result says that the call worked, the inner optional
    // whether an index was prepared. A pattern that does not qualify gives an empty optional and
    // no error.
    auto entry = prepare_indexed_join(f.executor(), match_clause(c.text).patterns.front());
    ASSERT_TRUE(entry.has_value()) << error_text(entry.error());
    EXPECT_EQ(entry->has_value(), c.indexed);
  }
}

TEST(ExecuteMatch, BindsEachPathVariableToItsOwnPatternsWalk) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> paths;  // the text of p per row
  };
  // A path text lists the start node and then the node after each step: 12>0>1 is city 12, its
  // resident 0 and the person 0 knows. With *0..1 the last part may be empty, so 12>0 appears as
  // well. In the last case the second pattern doubles the rows, one per city, and leaves the path
  // at 0>1.
  const std::vector<Case> cases = {
      {"zero hops", "MATCH p = (a:City) RETURN p", {"p=12", "p=13"}},
      {"two named hops",
       "MATCH p = (a {name: 'p0'})-[r:KNOWS]->(b)-[s:KNOWS]->(c) RETURN p",
       {"p=0>1>2"}},
      {"an unnamed middle node",
       "MATCH p = (a {name: 'p9'})-[:KNOWS]->()-[:KNOWS]->(c) RETURN p",
       {"p=9>10>11"}},
      {"variable length",
       "MATCH p = (a {name: 'p8'})-[r:KNOWS*1..3]->(b) RETURN p",
       {"p=8>9", "p=8>9>10", "p=8>9>10>11"}},
      {"a single hop into a variable-length one",
       "MATCH p = (a:City)<-[:LIVES_IN]-(b)-[:KNOWS*0..1]->(c) RETURN p",
       {"p=12>0", "p=12>0>1", "p=12>1", "p=12>1>2", "p=13>2", "p=13>2>3"}},
      {"first pattern of two",
       "MATCH p = (a {name: 'p0'})-[:KNOWS]->(b), (c:City) RETURN p",
       {"p=0>1", "p=0>1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchFixture f(people());
    auto out = run(f, match_clause(c.text));
    ASSERT_TRUE(out.has_value()) << error_text(out.error());
    std::vector<std::string> paths;
    for (const ResultRow& row : out->rows) {
      const PathBinding* p = bindings_get_path(row.path_bindings, "p");
      ASSERT_NE(p, nullptr);
      // The path goes into a row of its own so that row_text prints p without the other bindings
      // of the match.
      ResultRow only;
      bindings_insert_path(only.path_bindings, "p", *p);
      paths.push_back(row_text(only));
      EXPECT_EQ(p->hops, p->steps.size());
    }
    // Sorting makes the check independent of the order in which walks are found; the expected
    // lists are in text order.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, c.paths);
  }
}

TEST(ExecuteMatch, APathVariableEqualsItsVariableLengthEdgesPathAndIsSeenByTheHandedPredicate) {
  MatchFixture f(people());
  // LIVES_IN edges start at persons and end at cities, so no second hop exists and three one-hop
  // walks remain.
  const MatchClause clause = match_clause("MATCH p = (a:City)<-[r:LIVES_IN*1..2]-(b) RETURN p");
  // p has to be bound before the predicate runs. If it were still null then, the filter would
  // reject the rows and the count of 3 would fail.
  const Predicate seen = where_of("MATCH (p) WHERE p IS NOT NULL RETURN p");
  auto out = run(f, clause, {}, &seen);
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  ASSERT_EQ(out->rows.size(), 3u);
  for (const ResultRow& row : out->rows) {
    const PathBinding* p = bindings_get_path(row.path_bindings, "p");
    const PathBinding* r = bindings_get_path(row.path_bindings, "r");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*p, *r);
  }
}

TEST(ExecuteMatch, APathOfAnEarlierClauseIsNotTakenForANewPathVariable) {
  MatchFixture f(people());
  ResultRow row;
  // q is one step from node 0 to node 1. If the matcher took the path it finds in the row for the
  // new one, p would be 0>1; it has to be 4>5, with q unchanged.
  bindings_insert_path(row.path_bindings, "q", PathBinding{{PathStep{1, 1, 0}}, 1, 0});
  auto out =
      run(f, match_clause("MATCH p = (a {name: 'p4'})-[:KNOWS]->(b) RETURN p"), {std::move(row)});
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(row_text(out->rows.front()), "a=4 b=5 q=0>1 p=4>5");
}

TEST(ExecuteMatch, StopsAtTheCancelFlagWithOrWithoutIncomingRows) {
  for (const bool with_rows : {false, true}) {
    SCOPED_TRACE(with_rows);
    MatchFixture f(people());
    CancelFlag flag;
    // The flag is set before the call, so the start route and the join route each have to notice
    // it; either would otherwise return two rows.
    flag.cancel();
    f.executor().cancel = flag;
    auto out = run(f, match_clause("MATCH (c:City) RETURN c"),
                   with_rows ? numbered_rows(1) : std::vector<ResultRow>{});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(error_text(out.error()), "Query cancelled");
  }
}

// Edges without a type count too. One pattern with an edge is not enough, because the rule
// compares edges of different patterns.
TEST(ClauseNeedsUniqueEdges, CountsThePatternsWithAnEdge) {
  EXPECT_TRUE(clause_needs_unique_edges(match_clause("MATCH (a)-->(b), (c)-->(d) RETURN a")));
  EXPECT_FALSE(clause_needs_unique_edges(match_clause("MATCH (a)-->(b), (b) RETURN a")));
}

}  // namespace
}  // namespace match_execution_tests
}  // namespace tarnel::engine::cypher
