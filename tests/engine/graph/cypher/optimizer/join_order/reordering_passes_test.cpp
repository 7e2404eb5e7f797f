/*
 * Exercises the optimizer passes that rearrange MATCH clauses, patterns, walking direction and
 * WHERE operands. Each pass is tested in two ways: the rewritten plan is compared with a query
 * written in the wanted order, and the results with the pass are checked against those without it.
 * Most cases run on two copies of one small graph, one of them with relationship counts built,
 * because some choices depend on those counts. The graphs are shared between tests, so the
 * uncounted one must not have its counts built by a test.
 */
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"
#include "tests/engine/graph/cypher/optimizer/town_graph.h"

namespace tarnel::engine::cypher {
namespace reordering_passes_tests {
namespace {

using testing::expect_same_results;
using testing::parsed_plan;

// Node types of known sizes: A 100 (ids 0-99), B 10 (ids 100-109), C 30 (ids 200-229), D 26 (ids
// 300-325) and F 5 (ids 400-404). Relationships: R from A0 and F0 to B0, from A1 to B1, and from
// B0 to A2 (4); S from B0 to C0 and C1, from B1 to C2, B2 to C3 and B3 to C4 (5); T from C0 to
// A0 and from C1 to F0 (2). So A0→B0→C0→A0 is a cycle and F0→B0→C1→F0 one through an F.
std::shared_ptr<DirGraph> shapes_graph() {
  fixtures::ContainerDescription g;
  // Nodes get their indexes in the order they are added, so the order of the calls below fixes the
  // index ranges that the edges rely on.
  const auto add_type = [&](const char* type, int first_id, int count) {
    for (int i = 0; i < count; ++i) testing::add_node(g, type, first_id + i);
  };
  add_type("A", 0, 100);   // indexes 0-99
  add_type("B", 100, 10);  // 100-109
  add_type("C", 200, 30);  // 110-139
  add_type("D", 300, 26);  // 140-165
  add_type("F", 400, 5);   // 166-170
  // Edges are added by node index, not by id. The two agree for A and B, but the first C has id
  // 200 at index 110 and the first F has id 400 at index 166.
  const std::uint32_t a = 0, b = 100, c = 110, f = 166;
  testing::add_edge(g, a, b, "R");
  testing::add_edge(g, f, b, "R");
  testing::add_edge(g, a + 1, b + 1, "R");
  testing::add_edge(g, b, a + 2, "R");
  testing::add_edge(g, b, c, "S");
  testing::add_edge(g, b, c + 1, "S");
  testing::add_edge(g, b + 1, c + 2, "S");
  testing::add_edge(g, b + 2, c + 3, "S");
  testing::add_edge(g, b + 3, c + 4, "S");
  testing::add_edge(g, c, a, "T");
  testing::add_edge(g, c + 1, f, "T");
  return testing::open_container(g);
}

// The same graph twice: without planner statistics, and with the edge counts built.
const DirGraph& uncounted() {
  // Built on first use and kept until the program ends, so the returned reference stays valid and
  // later tests reuse the graph.
  static const auto graph = shapes_graph();
  return *graph;
}

const DirGraph& counted() {
  static const auto graph = [] {
    auto g = shapes_graph();
    // The call is made for its effect: it leaves the counts on this graph. That is why a second
    // graph is built here, as doing this to the shared one would remove the uncounted case.
    EXPECT_TRUE(edge_type_counts(*g).has_value());
    return g;
  }();
  return *graph;
}

struct Rewrite {
  const char* name;
  const char* query;
  // Written as query text and parsed like the input, so both sides are compared in the same
  // rendered form.
  const char* expected;  // the same query when the pass leaves it alone
};

// Runs `rows` in order over each query on `graph`.
void expect_rewrites(const std::vector<std::string_view>& rows, const std::vector<Rewrite>& cases,
                     const DirGraph& graph) {
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.name);
    CypherQuery q = testing::parse_query(c.query);
    // The rows work on the same query one after another, so a later pass sees what the earlier
    // ones left.
    for (std::string_view row : rows) testing::run_row(row, q, graph);
    CypherQuery expected = testing::parse_query(c.expected);
    // Runs every row but the last on the expected query too, so that the difference under test is
    // the last pass alone. With two rows the first is applied to both sides. Writing i + 1 < size
    // instead of i < size - 1 keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) testing::run_row(rows[i], expected, graph);
    EXPECT_EQ(render_clauses(q.clauses), render_clauses(expected.clauses));
  }
}

void expect_rewrites_with_and_without_counts(std::string_view row,
                                             const std::vector<Rewrite>& cases) {
  // Checks the setup first: if the counts had been built on the plain graph, both rounds would
  // test the same situation without anyone noticing.
  EXPECT_FALSE(has_edge_type_counts(uncounted()));
  EXPECT_TRUE(has_edge_type_counts(counted()));
  for (const DirGraph* graph : {&uncounted(), &counted()}) {
    // Compares addresses, which is enough because each accessor returns the same object on every
    // call.
    SCOPED_TRACE(graph == &counted() ? "with edge counts" : "without edge counts");
    expect_rewrites({row}, cases, *graph);
  }
}

void expect_same_results_with_and_without_counts(std::string_view pass,
                                                 const std::vector<std::string>& queries) {
  for (const DirGraph* graph : {&uncounted(), &counted()}) {
    SCOPED_TRACE(graph == &counted() ? "with edge counts" : "without edge counts");
    // Names just this one pass, so a change in the rows can be traced to it.
    expect_same_results(*graph, {std::string(pass)}, queries, true);
  }
}

// Reordering works on a run of neighbouring plain MATCH clauses. A path assignment or OPTIONAL
// MATCH ends the run, and a run whose clauses have no variable in common to all of them is left
// alone: in the three-clause case a links the first two and b the last two.
TEST(ReorderMatchClauses, PutsAnchoredClausesFirst) {
  expect_rewrites_with_and_without_counts(
      "reorder_match_clauses",
      {
          {"the anchored clause first", "MATCH (a)-->(b) MATCH (b {id: 1})-->(a) RETURN a",
           "MATCH (b {id: 1})-->(a) MATCH (a)-->(b) RETURN a"},
          {"anchored by a parameter at the last node",
           "MATCH (a)-->(b) MATCH (a)-->(b {id: $x}) RETURN a",
           "MATCH (a)-->(b {id: $x}) MATCH (a)-->(b) RETURN a"},
          {"no variable common to all three",
           "MATCH (a:A) MATCH (a)-[:R]->(b {id: 7}) MATCH (b)-->(c) RETURN c",
           "MATCH (a:A) MATCH (a)-[:R]->(b {id: 7}) MATCH (b)-->(c) RETURN c"},
          {"two anchored clauses keep their order",
           "MATCH (a {id: 1})-->(b) MATCH (b {id: 2})-->(a) RETURN a",
           "MATCH (a {id: 1})-->(b) MATCH (b {id: 2})-->(a) RETURN a"},
          {"a path assignment breaks the run",
           "MATCH p = (a)-->(b) MATCH (b {id: 1})-->(a) RETURN a",
           "MATCH p = (a)-->(b) MATCH (b {id: 1})-->(a) RETURN a"},
          {"an optional match is no part of a run",
           "OPTIONAL MATCH (a)-->(b) MATCH (b {id: 1})-->(a) RETURN a",
           "OPTIONAL MATCH (a)-->(b) MATCH (b {id: 1})-->(a) RETURN a"},
      });
}

// Both clauses are anchored by an id, so the anchor alone cannot separate them. The counts can:
// the graph has 4 R relationships and 5 S, so the R clause moves to the front once they are known.
TEST(ReorderMatchClauses, OrdersByRelationshipCountsWhenCounted) {
  const char* query = "MATCH (b {id: 100})-[:S]->(c) MATCH (a {id: 0})-[:R]->(b) RETURN c";
  // Without counts there is nothing to separate the clauses, and the written order stays.
  expect_rewrites({"reorder_match_clauses"}, {{"as written", query, query}}, uncounted());
  expect_rewrites({"reorder_match_clauses"},
                  {{"fewer R than S relationships", query,
                    "MATCH (a {id: 0})-[:R]->(b) MATCH (b {id: 100})-[:S]->(c) RETURN c"}},
                  counted());
}

TEST(ReorderMatchClauses, LeavesARunAloneWhenAClauseTestsAnotherClausesVariable) {
  // After the WHERE push-down b tests b.age = a.age inline; a is bound only by the first clause.
  const char* query =
      "MATCH (a:Person)-[:LIVES_IN]->(c) MATCH (b:Person {id: 1})-[:LIVES_IN]->(c) "
      "WHERE b.age = a.age RETURN a.name, b.name";
  // The push-down has to run first, since it creates the dependency. The helper applies it to the
  // expected query as well, so equality here means that the reordering changed nothing.
  expect_rewrites({"push_where_into_match.1", "reorder_match_clauses"},
                  {{"the pushed test reads a", query, query}}, testing::town());
  expect_same_results(testing::town(), {"reorder_match_clauses"}, {query}, true);
}

// The first query has its id clause second, and the second has two anchored clauses, so both
// reasons for moving a clause are checked on actual rows.
TEST(ReorderMatchClauses, KeepsTheRows) {
  expect_same_results_with_and_without_counts(
      "reorder_match_clauses",
      {"MATCH (a)-[:R]->(b) MATCH (b {id: 100})-[:S]->(c) RETURN a.id, c.id",
       "MATCH (b {id: 100})-[:S]->(c) MATCH (a {id: 0})-[:R]->(b) RETURN c.id"});
}

// A cycle can be entered at any of its nodes, so the pass may turn it to begin at the cheapest.
// The gain has to be at least fourfold: from A with 100 nodes to B with 10 qualifies, while 100
// against 26 does not, as 4 * 26 = 104.
TEST(ReorderCyclicPatternEdges, StartsACycleAtItsCheapestNode) {
  const char* cycle = "MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a";
  // Turning moves the labels along: a keeps :A in the middle, and b carries :B at both ends
  // because the closing node is a copy of the opening one.
  const char* forwards = "MATCH (b:B)-[:S]->(c:C)-[:T]->(a:A)-[:R]->(b:B) RETURN a";
  // Walking the other way reverses each arrow as well as the order, so every relationship still
  // joins the same two nodes in the same direction.
  const char* backwards = "MATCH (b:B)<-[:R]-(a:A)<-[:T]-(c:C)<-[:S]-(b:B) RETURN a";
  // These shapes stay as written whether or not counts exist, so the list is shared by both runs
  // below.
  const std::vector<Rewrite> unchanged = {
      {"not four times cheaper", "MATCH (a:A)-[:R]->(b:C)-[:S]->(c:D)-[:T]->(a) RETURN a",
       "MATCH (a:A)-[:R]->(b:C)-[:S]->(c:D)-[:T]->(a) RETURN a"},
      {"a label on the closing node", "MATCH (a)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a:A) RETURN a",
       "MATCH (a)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a:A) RETURN a"},
      {"a named edge", "MATCH (a:A)-[r:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a",
       "MATCH (a:A)-[r:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a"},
      {"an untyped edge", "MATCH (a:A)-->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a",
       "MATCH (a:A)-->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a"},
      {"not a cycle", "MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(d) RETURN a",
       "MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(d) RETURN a"},
      {"optional match", "OPTIONAL MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a",
       "OPTIONAL MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a"},
      {"a path", "MATCH p = (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN p",
       "MATCH p = (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN p"},
  };
  // Copies the shared cases and adds the one whose result depends on the graph.
  std::vector<Rewrite> without_counts = unchanged;
  without_counts.push_back({"forwards without counts", cycle, forwards});
  expect_rewrites({"reorder_cyclic_pattern_edges"}, without_counts, uncounted());
  // Fewer R (entering b) than S (leaving b) relationships: walk the cycle backwards.
  std::vector<Rewrite> with_counts = unchanged;
  with_counts.push_back({"backwards with counts", cycle, backwards});
  expect_rewrites({"reorder_cyclic_pattern_edges"}, with_counts, counted());
}

// The queries differ in where :A stands. With it, the one match is A0, B0, C0; the last query has
// no label on a and so also finds the cycle through F0, B0 and C1.
TEST(ReorderCyclicPatternEdges, KeepsTheRows) {
  expect_same_results_with_and_without_counts(
      "reorder_cyclic_pattern_edges",
      {"MATCH (a:A)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a.id, b.id, c.id",
       "MATCH (a)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a:A) RETURN a.id, b.id, c.id",
       "MATCH (a)-[:R]->(b:B)-[:S]->(c:C)-[:T]->(a) RETURN a.id, b.id, c.id"});
}

// The limit is strict: 100 against 1 turns the pattern, while 5 against 1 is exactly five times
// and stays. A variable bound by an earlier MATCH counts as a cheap end too. Turning flips the
// arrow and keeps the hop range, and a pattern assigned to a path is left alone because its node
// order is visible in the result.
TEST(OptimizePatternStartNode, StartsAtTheEndMoreThanFiveTimesCheaper) {
  expect_rewrites_with_and_without_counts(
      "optimize_pattern_start_node",
      {
          {"100 against 1", "MATCH (a:A)-[:R]->(b:Rare {id: 1}) RETURN a",
           "MATCH (b:Rare {id: 1})<-[:R]-(a:A) RETURN a"},
          {"5 against 1", "MATCH (a:F)-[:R]->(b:Rare {id: 1}) RETURN a",
           "MATCH (a:F)-[:R]->(b:Rare {id: 1}) RETURN a"},
          {"a bound end", "MATCH (b:B {id: 100}) MATCH (a:A)-[:R]-(b) RETURN a",
           "MATCH (b:B {id: 100}) MATCH (b)-[:R]-(a:A) RETURN a"},
          {"optional match", "OPTIONAL MATCH (a:A)-[:R*1..2]->(b:Rare {id: 1}) RETURN a",
           "OPTIONAL MATCH (b:Rare {id: 1})<-[:R*1..2]-(a:A) RETURN a"},
          {"a path", "MATCH p = (a:A)-[:R]->(b:Rare {id: 1}) RETURN p",
           "MATCH p = (a:A)-[:R]->(b:Rare {id: 1}) RETURN p"},
          {"a single node", "MATCH (a:A) RETURN a", "MATCH (a:A) RETURN a"},
      });
}

// The relationship has no direction in the pattern, so the WHERE on startNode(r) is what selects
// the rows, and it must keep meaning b once b has become the first node.
TEST(OptimizePatternStartNode, AnEdgeFilterTestsTheSameEndAfterTheTurn) {
  const char* query = "MATCH (a:A)-[r:R]-(b {id: 100}) WHERE startNode(r) = b RETURN a";
  CypherQuery q = testing::parse_query(query);
  // Has to run before the turn: it moves the WHERE test onto the edge, and the second pass then
  // has a filter to carry over.
  testing::run_row("extract_pushable_rel_predicates", q, uncounted());
  testing::run_row("optimize_pattern_start_node", q, uncounted());
  const auto& elements = q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements;
  ASSERT_EQ(elements.size(), 3U);
  // Stops the test here if the filter was not moved, because the lines below read through these
  // pointers.
  ASSERT_TRUE(elements[1].edge() != nullptr && elements[1].edge()->edge_filter);
  EXPECT_EQ(elements[0].node()->variable, "b");
  EXPECT_EQ(elements[1].edge()->edge_filter->anchor, EdgeFilterAnchor::Target);
}

// The two filtered queries have different answers: B0 is the start of the R relationship to A2 and
// the end of the one from A0, giving ids 2 and 0. A filter left facing the wrong end after the
// turn would exchange them.
TEST(OptimizePatternStartNode, KeepsTheRows) {
  expect_same_results_with_and_without_counts(
      "optimize_pattern_start_node",
      {"MATCH (a:A)-[:R]->(b {id: 100}) RETURN a.id",
       "MATCH (a:A)-[r:R]-(b {id: 100}) WHERE startNode(r) = b RETURN a.id",
       "MATCH (a:A)-[r:R]-(b {id: 100}) WHERE endNode(r) = b RETURN a.id",
       "MATCH (b:B {id: 100}) MATCH (a:A)-[:R]-(b) RETURN a.id"});
}

// Compares the estimated starts of the comma-separated patterns: B with 10 nodes goes before A
// with 100, and equal estimates keep the written order. A variable bound by an earlier clause goes
// ahead even of the 10, as it stands for one known node.
TEST(ReorderMatchPatterns, PutsTheCheaperStartFirst) {
  expect_rewrites_with_and_without_counts(
      "reorder_match_patterns",
      {
          {"100 against 10", "MATCH (n:A), (m:B) RETURN n, m", "MATCH (m:B), (n:A) RETURN n, m"},
          {"equal estimates", "MATCH (n:A), (m:A) RETURN n, m", "MATCH (n:A), (m:A) RETURN n, m"},
          {"a bound variable", "MATCH (n:A {id: 0}) MATCH (m:B), (n) RETURN m",
           "MATCH (n:A {id: 0}) MATCH (n), (m:B) RETURN m"},
          {"optional match", "OPTIONAL MATCH (n:A), (m:B) RETURN n",
           "OPTIONAL MATCH (n:A), (m:B) RETURN n"},
      });
}

// In the second query n is already fixed to A0, so starting from it reaches B0 directly and yields
// the two rows for C0 and C1, whichever pattern comes first.
TEST(ReorderMatchPatterns, KeepsTheRows) {
  expect_same_results_with_and_without_counts(
      "reorder_match_patterns",
      {"MATCH (n:F), (m:B)-[:S]->(c) RETURN n.id, m.id, c.id",
       "MATCH (n:A {id: 0}) MATCH (m:B)-[:S]->(c), (n)-[:R]->(m) RETURN m.id, c.id"});
}

// Applies the cost comparison to the WHERE of MATCH and OPTIONAL MATCH clauses. An existence test
// is far dearer than a property comparison, so it goes last and can be skipped when the cheap side
// settles the result. The WHERE of a WITH is outside this pass.
TEST(ReorderPredicatesByCost, PutsTheCheaperOperandFirst) {
  expect_rewrites(
      {"reorder_predicates_by_cost"},
      {
          {"exists after a comparison", "MATCH (n) WHERE exists((n)-->()) AND n.age > 3 RETURN n",
           "MATCH (n) WHERE n.age > 3 AND exists((n)-->()) RETURN n"},
          {"equal costs keep their order", "MATCH (n) WHERE n.a = 1 OR n.b = 2 RETURN n",
           "MATCH (n) WHERE n.a = 1 OR n.b = 2 RETURN n"},
          {"optional match's own where",
           "OPTIONAL MATCH (n) WHERE exists((n)-->()) OR n.age > 3 RETURN n",
           "OPTIONAL MATCH (n) WHERE n.age > 3 OR exists((n)-->()) RETURN n"},
          {"a with's where is no part of it",
           "MATCH (n) WITH n WHERE exists((n)-->()) AND n.age > 3 RETURN n",
           "MATCH (n) WITH n WHERE exists((n)-->()) AND n.age > 3 RETURN n"},
      },
      uncounted());
}

// Swapping the operands of AND may change how much work is done, but not which people are
// returned.
TEST(ReorderPredicatesByCost, KeepsTheRows) {
  expect_same_results(testing::town(), {"reorder_predicates_by_cost"},
                      {"MATCH (n:Person) WHERE exists((n)-[:KNOWS]->()) AND n.age > 30 "
                       "RETURN n.name"});
}

}  // namespace
}  // namespace reordering_passes_tests
}  // namespace tarnel::engine::cypher
