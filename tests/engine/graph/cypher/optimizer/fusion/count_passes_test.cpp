// The count fusions (anchored edge counts and the count short cuts) on graphs written with the
// fixture writer: the plans they leave, as debug text, and the rows of the fused plans through the
// read entry, equal to those of the same queries with the fusions skipped.

#include "engine/graph/cypher/optimizer/fusion/count/count_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/id_lookup.h"
#include "engine/graph/cypher/exec/fused/single_count_result.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace count_passes_tests {
namespace {

using testing::add_edge;
using testing::add_node;
using testing::parsed_plan;
using testing::result_rows;
using testing::Rewrite;

// Person nodes with ids 42, 1, 2 and 7 and a Company with id 7 (an id two types hold); A and B
// nodes joined by T, whose endpoint record is exactly A to B, and by U, recorded from A or Company
// to B; three S relationships, one of them a self-loop. Every relationship type has its endpoint
// record (the matcher finds no relationships of a type the records leave out); W has none. With
// `admins`, node 1 also carries the secondary label Admin.
std::shared_ptr<DirGraph> count_graph(bool admins) {
  fixtures::ContainerDescription g;
  add_node(g, "Person", 42);  // 0
  add_node(g, "Person", 1);   // 1
  add_node(g, "Person", 2);   // 2
  add_node(g, "Company", 7);  // 3
  add_node(g, "Person", 7);   // 4
  add_node(g, "A", 100);      // 5
  add_node(g, "B", 101);      // 6
  add_node(g, "A", 102);      // 7
  // Node 0, the Person with id 42, has three outgoing KNOWS relationships (to 1, 2 and itself) and
  // two incoming ones (from 1 and itself). The self-loop is in both counts, so a fused count that
  // dropped it or mixed up the directions would show.
  add_edge(g, 0, 1, "KNOWS");
  add_edge(g, 0, 2, "KNOWS");
  add_edge(g, 1, 0, "KNOWS");
  add_edge(g, 0, 0, "KNOWS");
  add_edge(g, 0, 3, "LIKES");
  add_edge(g, 2, 0, "LIKES");
  add_edge(g, 3, 4, "LIKES");
  add_edge(g, 4, 1, "KNOWS");
  add_edge(g, 5, 6, "T");
  add_edge(g, 7, 6, "T");
  add_edge(g, 5, 6, "U");
  add_edge(g, 3, 6, "U");
  // A chain of two relationships and a self-loop: directed this counts 3, undirected 2 * 2 + 1 =
  // 5, as the self-loop matches once.
  add_edge(g, 1, 2, "S");
  add_edge(g, 2, 4, "S");
  add_edge(g, 4, 4, "S");
  add_edge(g, 5, 7, "V");
  g.extra_metadata.push_back(
      R"("connection_type_metadata":{"T":{"source_types":["A"],"target_types":["B"]},)"
      R"("U":{"source_types":["A","Company"],"target_types":["B"]},)"
      R"("KNOWS":{"source_types":["Person"],"target_types":["Person"]},)"
      R"("LIKES":{"source_types":["Person","Company"],"target_types":["Company","Person"]},)"
      R"("S":{"source_types":["Person"],"target_types":["Person"]},)"
      R"("V":{"source_types":["A"],"target_types":["A"]}})");
  if (admins) g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {1}}});
  return testing::open_container(g);
}

const DirGraph& counts() {
  static const auto graph = count_graph(false);
  return *graph;
}

const DirGraph& counts_with_admins() {
  static const auto graph = count_graph(true);
  return *graph;
}

// The comparison runs leave out the passes named here. A count fusion missing from this set would
// run on both sides, and its result would be compared with itself.
const NameSet& count_fusions() {
  static const NameSet names = {"fuse_anchored_edge_count", "fuse_count_short_circuits"};
  return names;
}

// The parsed query with its MATCH and RETURN replaced by `fused`, rendered.
std::string fused_plan(const char* query, Clause fused) {
  // The query has to start with MATCH and RETURN, since the first two clauses are erased without a
  // look at their kind. Later ones stay: for MATCH, RETURN, LIMIT the result is the fused clause
  // followed by LIMIT. The clause is moved out of the captured parameter, so the edit can be
  // applied once.
  return testing::edited_plan(query, [&](CypherQuery& q) {
    q.clauses.erase(q.clauses.begin(), q.clauses.begin() + 2);
    q.clauses.insert(q.clauses.begin(), std::move(fused));
  });
}

// The fused clause stores the position of the anchor node, not its id. A failed lookup is reported
// and then yields 0, which is also a real position (that of id 42), so the expectation and not the
// return value tells of the failure.
std::uint32_t person(std::int64_t id) {
  const auto node = lookup_node_by_id(counts(), "Person", Value::int64(id));
  EXPECT_TRUE(node.has_value());
  return node.value_or(0);
}

// The anchor is written as {id: 42} with no label, and the pass resolves it to a node while
// planning, which is why the expected clause holds person(42). The output column takes the alias,
// or the text of the expression when there is none: count(b) in the first case, n in the second.
TEST(FuseAnchoredEdgeCount, CountsTheEdgesOfTheNodeHoldingTheId) {
  using Anchored = Clause::FusedCountAnchoredEdges;
  using Types = std::vector<std::string>;
  const auto out = PatternDirection::Outgoing;
  const auto in = PatternDirection::Incoming;
  const char* outgoing = "MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(b)";
  const char* incoming = "MATCH (b)-[:KNOWS]->({id: 42}) RETURN count(b) AS n";
  // Counted per list entry, node 42 would get 3 + 3 + 1 = 7; with the repeated KNOWS removed it
  // gets 3 + 1 = 4.
  const char* two_types = "MATCH ({id: 42})-[:KNOWS|KNOWS|LIKES]->(b) RETURN count(*)";
  const char* untyped = "MATCH ({id: 42})<--(b) RETURN count(*)";
  const char* limited = "MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(b) AS c LIMIT 1";
  const std::vector<Rewrite> cases = {
      {"outgoing", outgoing,
       fused_plan(outgoing, Anchored{person(42), out, Types{"KNOWS"}, "count(b)"})},
      {"incoming", incoming, fused_plan(incoming, Anchored{person(42), in, Types{"KNOWS"}, "n"})},
      {"type list without repeats", two_types,
       fused_plan(two_types, Anchored{person(42), out, Types{"KNOWS", "LIKES"}, "count(*)"})},
      {"every type", untyped,
       fused_plan(untyped, Anchored{person(42), in, std::nullopt, "count(*)"})},
      {"later clauses stay", limited,
       fused_plan(limited, Anchored{person(42), out, Types{"KNOWS"}, "c"})},
  };
  testing::expect_rewrites(counts(), "fuse_anchored_edge_count", cases);
}

TEST(FuseAnchoredEdgeCount, LeavesOtherShapesAlone) {
  // Id 999 is held by no node and id 7 by two, a Person and a Company, so neither gives a single
  // anchor. A label or second hop on the far side, a variable length or a property on the
  // relationship needs more than the edge count of one node. DISTINCT, a grouping column or an
  // earlier MATCH changes which rows are counted or returned. An anchor with a name or label, a
  // named relationship, a path variable and an undirected hop are left as parsed too.
  const std::vector<const char*> queries = {
      "MATCH ({id: 42})-[:KNOWS|KNOWS|LIKES]-(b) RETURN count(b)",
      "MATCH (a {id: 42})-[:KNOWS]->(b) RETURN count(b)",
      "MATCH (:Person {id: 42})-[:KNOWS]->(b) RETURN count(b)",
      "MATCH ({id: 999})-[:KNOWS]->(b) RETURN count(b)",
      "MATCH ({id: 7})-[:LIKES]->(b) RETURN count(b)",
      "MATCH ({id: 42})-[:KNOWS]->(b:Person) RETURN count(b)",
      "MATCH ({id: 42, name: 'x'})-[:KNOWS]->(b) RETURN count(b)",
      "MATCH ({id: 42})-[:KNOWS*1..2]->(b) RETURN count(b)",
      "MATCH ({id: 42})-[:KNOWS {w: 1}]->(b) RETURN count(b)",
      "MATCH ({id: 42})-[r:KNOWS]->(b) RETURN count(r)",
      "MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(DISTINCT b)",
      "MATCH ({id: 42})-[:KNOWS]->(b) RETURN DISTINCT count(b)",
      "MATCH ({id: 42})-[:KNOWS]->(b) RETURN b, count(b)",
      "MATCH ({id: 42})-[:KNOWS]->(b)-[:KNOWS]->(c) RETURN count(c)",
      "MATCH p = ({id: 42})-[:KNOWS]->(b) RETURN count(b)",
      "MATCH (x) MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(b)",
  };
  std::vector<Rewrite> cases;
  for (const char* q : queries) cases.push_back({q, q, parsed_plan(q)});
  testing::expect_rewrites(counts(), "fuse_anchored_edge_count", cases);
}

TEST(FuseCountShortCircuits, AnswersCountsFromTheGraphsCounters) {
  using Types = std::vector<std::string>;
  // The repeated A in A|B|A is dropped: adding it twice would give 2 + 1 + 2 = 5 nodes instead of
  // 3. T may carry end labels because its record is exactly A to B, so the labels exclude nothing,
  // whichever way the pattern is written. The last field of FusedCountByType tells grouping by
  // labels(n) from grouping by n.type, and that of FusedCountTypedEdge marks an undirected
  // pattern.
  const std::vector<std::pair<const char*, Clause>> fused = {
      {"MATCH (n) RETURN count(*)", Clause::FusedCountAll{"count(*)"}},
      {"MATCH (n:Person) RETURN count(n) AS c", Clause::FusedCountTypedNode{"Person", "c"}},
      {"MATCH (n:A|B|A) RETURN count(*)",
       Clause::FusedCountLabelUnion{Types{"A", "B"}, "count(*)"}},
      {"MATCH (n) RETURN labels(n), count(*)",
       Clause::FusedCountByType{"labels(n)", "count(*)", true}},
      {"MATCH (n) RETURN n.type AS t, count(n) AS c", Clause::FusedCountByType{"t", "c", false}},
      {"MATCH ()-[r]->() RETURN type(r), count(*)",
       Clause::FusedCountEdgesByType{"type(r)", "count(*)"}},
      {"MATCH ()-[r]->() RETURN count(r) AS c", Clause::FusedCountAllEdges{"c"}},
      {"MATCH ()-->() RETURN count(*)", Clause::FusedCountAllEdges{"count(*)"}},
      {"MATCH (:A)-[:T]->(:B) RETURN count(*)", Clause::FusedCountTypedEdge{"T", "count(*)"}},
      {"MATCH (b:B)<-[r:T]-(a) RETURN count(a)", Clause::FusedCountTypedEdge{"T", "count(a)"}},
      {"MATCH ()-[r:V]->() RETURN count(r)", Clause::FusedCountTypedEdge{"V", "count(r)"}},
      {"MATCH ()-[r:S]-() RETURN count(r)", Clause::FusedCountTypedEdge{"S", "count(r)", true}},
      {"MATCH (n) RETURN count(*) AS c ORDER BY c LIMIT 3", Clause::FusedCountAll{"c"}},
  };
  std::vector<Rewrite> cases;
  for (const auto& [query, clause] : fused)
    cases.push_back({query, query, fused_plan(query, clause)});
  testing::expect_rewrites(counts(), "fuse_count_short_circuits", cases);
}

TEST(FuseCountShortCircuits, LeavesOtherShapesAlone) {
  // A total per type answers only patterns that exclude nothing. U has 2 relationships but just
  // one starts at an A, so (:A)-[:U]->(:B) cannot take the total; (:B)-[:T]->(:A) runs against the
  // record, and W has no record to go by. (a)-[r]->(a) wants self-loops alone, and {age: 3} or a
  // second label needs a look at the nodes. The order of the RETURN items matters as well: the
  // grouping column has to come before the count.
  const std::vector<const char*> queries = {
      "MATCH (n {age: 3}) RETURN count(n)",
      "MATCH (n:Person:Admin) RETURN count(n)",
      "MATCH (n) RETURN n.name, count(*)",
      "MATCH (n) RETURN DISTINCT count(*)",
      "MATCH (n) RETURN count(DISTINCT n)",
      "MATCH (a)-[r]->(a) RETURN count(r)",
      "MATCH (:B)-[:T]->(:A) RETURN count(*)",
      "MATCH (:A)-[:U]->(:B) RETURN count(*)",
      "MATCH (:A)-[:W]->() RETURN count(*)",
      "MATCH (:A)-[:T]-(:B) RETURN count(*)",
      "MATCH (a:A {id: 100})-[:T]->(b) RETURN count(*)",
      "MATCH ()-[r]-() RETURN count(r)",
      "MATCH (a)-[r]->(b:B) RETURN count(r)",
      "MATCH ()-[r:KNOWS|LIKES]->() RETURN count(r)",
      "MATCH ()-[r:KNOWS*1..2]->() RETURN count(r)",
      "MATCH ()-[r:KNOWS {w: 1}]->() RETURN count(r)",
      "MATCH (a)-[r]->(b) RETURN count(a)",
      "MATCH (a)-[r]->(b) RETURN type(r), count(r), count(*)",
      "MATCH (n) RETURN count(n) AS c, n.type AS t",
      "MATCH ()-[r]->() RETURN count(*), type(r)",
      "MATCH (a), (b) RETURN count(*)",
      "MATCH (a)-->(b)-->(c) RETURN count(*)",
      "UNWIND [1, 2] AS x MATCH (n) RETURN count(*)",
  };
  std::vector<Rewrite> cases;
  for (const char* q : queries) cases.push_back({q, q, parsed_plan(q)});
  testing::expect_rewrites(counts(), "fuse_count_short_circuits", cases);
  // Node 1 carries Admin besides Person here, so labels(n) no longer follows from the node's type
  // and totals per type cannot answer it.
  const char* labels = "MATCH (n) RETURN labels(n), count(*)";
  testing::expect_rewrites(counts_with_admins(), "fuse_count_short_circuits",
                           {{"labels with secondary labels", labels, parsed_plan(labels)}});
}

TEST(CountFusions, FusedRowsEqualTheUnfusedRows) {
  // Some of these are not fused, such as the two on id 7, which two nodes hold; for them the check
  // is that the passes leave the result alone.
  testing::expect_same_results(counts(), count_fusions(),
                               {
                                   "MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(b)",
                                   "MATCH (b)-[:KNOWS]->({id: 42}) RETURN count(b) AS n",
                                   "MATCH ({id: 42})-[:KNOWS|KNOWS|LIKES]->(b) RETURN count(*)",
                                   "MATCH ({id: 42})<--(b) RETURN count(*)",
                                   "MATCH ({id: 42})-->(b) RETURN count(b) AS c SKIP 0",
                                   "MATCH ({id: 7})-[:LIKES]->(b) RETURN count(b)",
                                   "MATCH ({id: 7})-->(b) RETURN count(b)",
                                   "MATCH (n) RETURN count(*)",
                                   "MATCH (n:Person) RETURN count(n) AS c",
                                   "MATCH (n:A|B|A) RETURN count(*)",
                                   "MATCH ()-[r]->() RETURN count(r) AS c",
                                   "MATCH (:A)-[:T]->(:B) RETURN count(*)",
                                   "MATCH (b:B)<-[r:T]-(a) RETURN count(a)",
                                   "MATCH ()-[r:S]-() RETURN count(r)",
                                   "MATCH ()-[r:S]->() RETURN count(r)",
                                   "MATCH ()-[r:V]->() RETURN count(r)",
                               });
  // Grouped by type these give four rows, for Person, Company, A and B, where the queries above
  // give one row each.
  testing::expect_same_results(counts(), count_fusions(),
                               {
                                   "MATCH (n) RETURN n.type AS t, count(n) AS c",
                                   "MATCH (n) RETURN count(n) AS c, n.type AS t",
                               },
                               true);
  // Admin is no node type but a label of one Person, so the right counts are 1 for Admin and 4 for
  // Person.
  testing::expect_same_results(
      counts_with_admins(), count_fusions(),
      {"MATCH (n:Admin) RETURN count(n)", "MATCH (n:Person) RETURN count(*)"});
}

TEST(CountFusions, HandCountedResults) {
  struct Case {
    const char* query;
    const char* pass;
    std::vector<std::string> rows;
  };
  // Counted from count_graph: id 42 has one LIKES relationship out besides its three KNOWS, which
  // makes 4, and A|B is two A nodes plus one B. Fixed numbers catch an error that the fused and
  // the unfused run would share.
  const std::vector<Case> cases = {
      {"MATCH ({id: 42})-[:KNOWS]->(b) RETURN count(b)", "fuse_anchored_edge_count", {"3"}},
      {"MATCH (b)-[:KNOWS]->({id: 42}) RETURN count(b)", "fuse_anchored_edge_count", {"2"}},
      {"MATCH ({id: 42})-[:KNOWS|LIKES]->(b) RETURN count(b)", "fuse_anchored_edge_count", {"4"}},
      {"MATCH ()-[r:S]-() RETURN count(r)", "fuse_count_short_circuits", {"5"}},
      {"MATCH ()-[r:S]->() RETURN count(r)", "fuse_count_short_circuits", {"3"}},
      {"MATCH (n:Person) RETURN count(n) AS c", "fuse_count_short_circuits", {"4"}},
      {"MATCH (n:A|B) RETURN count(n) AS c", "fuse_count_short_circuits", {"3"}},
      {"MATCH (:A)-[:T]->(:B) RETURN count(*)", "fuse_count_short_circuits", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Without this a query that the pass skips could still give the right rows and prove nothing
    // about the fused clause.
    EXPECT_TRUE(testing::pass_changed(counts(), c.query, c.pass));
    EXPECT_EQ(result_rows(counts(), c.query), c.rows);
  }
}

// labels() and type() are not functions of the engine yet, so the unfused queries cannot run:
// counted by hand.
TEST(CountFusions, CountsPerType) {
  const char* nodes = "MATCH (n) RETURN labels(n), count(*)";
  EXPECT_TRUE(testing::pass_changed(counts(), nodes, "fuse_count_short_circuits"));
  EXPECT_EQ(testing::result_columns(counts(), nodes),
            (std::vector<std::string>{"labels(n)", "count(*)"}));
  std::vector<std::string> node_rows = result_rows(counts(), nodes);
  std::sort(node_rows.begin(), node_rows.end());
  EXPECT_EQ(node_rows, (std::vector<std::string>{R"(["A"] | 2)", R"(["B"] | 1)",
                                                 R"(["Company"] | 1)", R"(["Person"] | 4)"}));

  const char* query = "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c";
  EXPECT_TRUE(testing::pass_changed(counts(), query, "fuse_count_short_circuits"));
  EXPECT_EQ(testing::result_columns(counts(), query), (std::vector<std::string>{"t", "c"}));
  std::vector<std::string> rows = result_rows(counts(), query);
  std::sort(rows.begin(), rows.end());
  // The six counts add up to the 16 relationships of count_graph, and the node rows above to its 8
  // nodes.
  EXPECT_EQ(rows, (std::vector<std::string>{R"("KNOWS" | 5)", R"("LIKES" | 3)", R"("S" | 3)",
                                            R"("T" | 2)", R"("U" | 2)", R"("V" | 1)"}));
}

TEST(CountFusions, SkippedInACallBodyReadingImportedVariables) {
  // Taken alone the body would count the 5 KNOWS relationships of the whole graph for each p. With
  // p bound, Person 42 has 3, Person 1 and Person 7 have 1 each and Person 2 has none. Titles sort
  // as strings, which puts Person42 before Person7.
  const char* query =
      "MATCH (p:Person) CALL (p) { MATCH (p)-[:KNOWS]->(b) RETURN count(b) AS c } "
      "RETURN p.title, c ORDER BY p.title";
  EXPECT_EQ(result_rows(counts(), query),
            (std::vector<std::string>{R"("Person1" | 1)", R"("Person2" | 0)", R"("Person42" | 3)",
                                      R"("Person7" | 1)"}));
  // CALL () imports nothing, so the body gives the same 4 for both values of x, and the rows of x
  // must survive around the count.
  const char* uncorrelated =
      "UNWIND [1, 2] AS x CALL () { MATCH (n:Person) RETURN count(n) AS c } RETURN x, c";
  EXPECT_EQ(result_rows(counts(), uncorrelated), (std::vector<std::string>{"1 | 4", "2 | 4"}));
}

TEST(SingleCountResult, OneRowOneColumn) {
  // A count of zero is still a row. The value sits in projected as an Int64, with no node, edge or
  // path bindings beside it.
  const RowSet out = single_count_result("c", 0);
  EXPECT_EQ(out.columns, std::vector<std::string>{"c"});
  ASSERT_EQ(out.rows.size(), 1U);
  const ResultRow& row = out.rows.front();
  EXPECT_TRUE(row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty());
  ASSERT_EQ(row.projected.size(), 1U);
  EXPECT_EQ(row.projected.front().first, "c");
  EXPECT_EQ(row.projected.front().second.kind(), ValueKind::Int64);
  EXPECT_EQ(row.projected.front().second.as_int64(), 0);
  EXPECT_FALSE(out.deferred_items.has_value());
}

TEST(SingleCountResult, ACountOfNothingIsOneRowOfZero) {
  const auto empty = testing::open_container(fixtures::ContainerDescription{});
  // The second query names a type the empty graph does not have; it is fused all the same, and
  // must give a row with 0 rather than no row.
  for (const char* query :
       {"MATCH (n) RETURN count(n) AS c", "MATCH (n:Missing) RETURN count(n) AS c"}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(testing::pass_changed(*empty, query, "fuse_count_short_circuits"));
    EXPECT_EQ(testing::result_columns(*empty, query), std::vector<std::string>{"c"});
    EXPECT_EQ(result_rows(*empty, query), std::vector<std::string>{"0"});
  }
}

// The budget is charged with the number counted, not with the one row returned: 11 nodes exceed a
// budget of 10. A budget of 11 passes, so the limit is inclusive.
TEST(SingleCountResult, TheCountIsCheckedAgainstTheWorkBudget) {
  fixtures::ContainerDescription g;
  for (std::int64_t id = 0; id < 11; ++id) add_node(g, "N", id);
  const auto graph = testing::open_container(g);
  const char* query = "MATCH (n) RETURN count(*)";
  // The expected message names the fused node count, so the query has to be fused for the test to
  // mean anything.
  ASSERT_TRUE(testing::pass_changed(*graph, query, "fuse_count_short_circuits"));
  ExecuteOptions options;
  options.max_work_units = 10;
  auto refused = execute_read(*graph, query, options);
  ASSERT_FALSE(refused.has_value());
  const auto* execution = refused.error().as<EngineError::CypherExecution>();
  ASSERT_NE(execution, nullptr);
  EXPECT_EQ(execution->message,
            "Query produced 11 work units while executing fused node count, exceeding the "
            "max_work_units budget of 10. Add a LIMIT clause or raise max_work_units.");
  options.max_work_units = 11;
  auto counted = execute_read(*graph, query, options);
  ASSERT_TRUE(counted.has_value());
  ASSERT_EQ(counted->rows.size(), 1U);
  EXPECT_EQ(counted->rows.front().front().as_int64(), 11);
}

}  // namespace
}  // namespace count_passes_tests
}  // namespace tarnel::engine::cypher
