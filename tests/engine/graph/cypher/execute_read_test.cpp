/*
 * Runs Cypher texts through execute_read against one small graph and checks the rows, the kinds
 * and messages of errors, and which plans the process-wide cache holds afterwards. The graph is
 * written to container bytes, loaded once and shared by the tests, so a plan stored by one test
 * can still be there when the next one runs. Result rows are flattened to strings, which lets a
 * table of query texts sit beside the rows each should give. The tests on the cache depend on the
 * order of their runs, because a stored plan stays visible to later lookups.
 */
#include "engine/graph/cypher/execute_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace execute_read_tests {
namespace {

// Ten nodes: A 0-1, B 2-3, Person 4-6 (ids 1-3), Other 7-9; A→B edges of type R.
std::shared_ptr<DirGraph> ten_node_graph() {
  // Edges refer to nodes by their position in g.nodes, so the order of the add calls fixes what
  // they connect. Position 0 is A1 and position 2 is B1, hence the edge {0, 2} reads A1→B1, and
  // {1, 3} reads A2→B2. Adding a node before these would shift the edges to other nodes.
  fixtures::ContainerDescription g;
  const auto add = [&g](std::string type, std::int64_t id) {
    // Ids repeat between types: id 1 exists as A, B, Person and Other, so a query on id alone
    // finds several nodes. The title joins type and id, as in "Person2", and is unique in the
    // graph.
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(id), Value::string(type + std::to_string(id)), type, {}});
  };
  add("A", 1);
  add("A", 2);
  add("B", 1);
  add("B", 2);
  for (int i = 1; i <= 3; ++i) add("Person", i);
  for (int i = 1; i <= 3; ++i) add("Other", i);
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "R", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 3, "R", {}});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

const DirGraph& graph() {
  // A function-local static builds the graph on first use and keeps the same object for the whole
  // process. The cache key in cached() takes its graph number and generation, so a graph rebuilt
  // for each call could not be relied on to find plans stored earlier.
  static const std::shared_ptr<DirGraph> g = ten_node_graph();
  return *g;
}

std::string cell_text(const Value& v) { return format_value(v, "%Y-%m-%d"); }

// Joins the cells of each row with " | ", so a row holding 1, the string Match and 10 becomes 1 |
// "Match" | 10. Strings keep their quotes and nulls print as NULL, which keeps the string "1"
// distinct from the number 1 in the expected rows.
std::vector<std::string> row_texts(const QueryResult& r) {
  std::vector<std::string> out;
  for (const auto& row : r.rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + cell_text(v);
    out.push_back(line);
  }
  return out;
}

std::string error_text(const EngineError& e) { return fmt_engine_error(e); }

// Looks the text up under the key a run on the shared graph would use. The lazy flag is part of
// that key, so the same text has separate entries for lazy and ordinary runs, and a caller must
// ask for the one it means.
bool cached(std::string_view text, bool lazy = false) {
  const DirGraph& g = graph();
  // The key holds only a hash of the text; the text itself is passed to lookup as well.
  const PlanCacheKey key{g.graph_number, g.generation, g.schema_locked, lazy,
                         hash_query_text(text)};
  return process_plan_cache().lookup(key, text).has_value();
}

TEST(ExecuteReadExplain, DescribesThePlanWithTypeCountEstimates) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // Estimates come from the number of nodes of a type and are not lowered by a property filter:
  // Person {id: 1} is still estimated at 3. An unknown label gives 0 and no label gives all 10.
  // For A|B the estimate is 2, the count of one label, not the sum of 4. Steps whose size is not
  // estimated show NULL.
  const std::vector<Case> cases = {
      {"EXPLAIN MATCH (n) RETURN n", {"1 | \"Match\" | 10", "2 | \"Return\" | NULL"}},
      {"EXPLAIN MATCH (a:A)-[:R*1..3]->(b:B:C) RETURN a",
       {"1 | \"Match :A, :B\" | 2", "2 | \"Expand (:A)-[:R*1..3]->(:B:C)\" | NULL",
        "3 | \"Return\" | NULL"}},
      {"EXPLAIN MATCH (n:Person {id: 1}) RETURN n",
       {"1 | \"Match :Person\" | 3", "2 | \"ClosureProbe :Person (Person)\" | NULL",
        "3 | \"Return\" | NULL"}},
      {"EXPLAIN MATCH (n:Missing) RETURN n",
       {"1 | \"Match :Missing\" | 0", "2 | \"Return\" | NULL"}},
      {"EXPLAIN MATCH (a:A|B)<-[:R|S*1..2]-(b) RETURN a",
       {"1 | \"Match :A|B\" | 2", "2 | \"Expand (:A|B)<-[:R|S*1..2]-()\" | NULL",
        "3 | \"Return\" | NULL"}},
      {"EXPLAIN MATCH (a)-[*2..5]-(b) RETURN a",
       {"1 | \"Match\" | 10", "2 | \"Expand ()-[*2..5]-()\" | NULL", "3 | \"Return\" | NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = execute_read(graph(), c.text, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    EXPECT_TRUE(r->is_explain);
    EXPECT_FALSE(r->has_mutation);
    EXPECT_EQ(r->columns, (std::vector<std::string>{"step", "operation", "estimated_rows"}));
    EXPECT_EQ(row_texts(*r), c.rows);
  }
}

// A writing query is refused as an Argument error, not as an execution error. Under EXPLAIN the
// same text is accepted, because the plan is described and not run, yet the result still carries
// has_mutation so a caller can tell what the query would do.
TEST(ExecuteReadGuard, RefusesWritingQueriesButExplainsThem) {
  auto refused = execute_read(graph(), "CREATE (n:X)", {});
  ASSERT_FALSE(refused.has_value());
  const auto* argument = refused.error().as<EngineError::Argument>();
  ASSERT_NE(argument, nullptr);
  EXPECT_EQ(argument->message,
            "execute_read called with a mutation query (CREATE/SET/DELETE/REMOVE/MERGE, CREATE "
            "INDEX/DROP INDEX) \u2014 use execute_mut against a mutable graph view");
  auto explained = execute_read(graph(), "EXPLAIN CREATE (n:X)", {});
  ASSERT_TRUE(explained.has_value()) << error_text(explained.error());
  EXPECT_TRUE(explained->has_mutation);
  EXPECT_TRUE(explained->is_explain);
  // Neither the refused text nor its EXPLAIN form leaves a plan behind, even though the second
  // call succeeded.
  EXPECT_FALSE(cached("CREATE (n:X)"));
  EXPECT_FALSE(cached("EXPLAIN CREATE (n:X)"));
}

TEST(ExecuteReadParameters, MissingParametersFailWhetherTheCacheIsWarmOrCold) {
  const QueryParams none;
  // The failed first round stores no plan, so the second round meets a cache without these texts
  // again and must give the same error. No node has a property x, yet the missing $p is still
  // reported rather than an empty result.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
             {"MATCH (n) WHERE n.x = $p RETURN n", "p"}, {"RETURN $q AS q", "q"}}) {
      auto r = execute_read(graph(), text, {});
      ASSERT_FALSE(r.has_value());
      const auto* e = r.error().as<EngineError::CypherExecution>();
      ASSERT_NE(e, nullptr) << error_text(r.error());
      EXPECT_EQ(e->message, "Missing parameter: $" + name);
      EXPECT_FALSE(e->position.has_value());
      EXPECT_FALSE(cached(text));
    }
  }
}

TEST(ExecuteReadParameters, LabelParametersShapeThePlan) {
  // ExecuteOptions holds a pointer to the parameters, so the map has to outlive every call made
  // with these options.
  const QueryParams lab = {{"lab", Value::string("Person")}};
  ExecuteOptions options;
  options.parameters = &lab;
  auto r = execute_read(graph(), "EXPLAIN MATCH (n:$lab) RETURN n", options);
  ASSERT_TRUE(r.has_value()) << error_text(r.error());
  EXPECT_EQ(row_texts(*r).front(), "1 | \"Match :Person\" | 3");
  EXPECT_FALSE(cached("EXPLAIN MATCH (n:$lab) RETURN n")) << "parameters bypass the cache";
  const QueryParams five = {{"lab", Value::int64(5)}};
  // Only the pointer changes; the query text stays the same. The second call must therefore plan
  // afresh with the integer 5, which cannot name a label. A plan kept from the Person run would
  // hide the type error.
  options.parameters = &five;
  auto bad = execute_read(graph(), "EXPLAIN MATCH (n:$lab) RETURN n", options);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(error_text(bad.error()),
            error_text(EngineError::CypherExecution{
                "Parameter $lab is used as a label or relationship type, so it must be a string, "
                "but a Int64 was supplied.",
                std::nullopt}));
}

TEST(ExecuteReadPlanCache, StoresPlansOnlyWhenNothingShapesThemFromOutside) {
  // The two texts in this test are not run by any other test here. Otherwise the shared cache
  // could already hold them and the checks would say nothing about the runs below.
  const std::string text = "EXPLAIN MATCH (n:A) RETURN n";
  ASSERT_TRUE(execute_read(graph(), text, {}).has_value());
  EXPECT_TRUE(cached(text));
  // The ordinary run stored its plan under lazy = false only, so the lazy entry appears after a
  // run with lazy_return set.
  EXPECT_FALSE(cached(text, /*lazy=*/true));
  ExecuteOptions lazy;
  lazy.lazy_return = true;
  ASSERT_TRUE(execute_read(graph(), text, lazy).has_value());
  EXPECT_TRUE(cached(text, /*lazy=*/true));

  const std::string skipped = "EXPLAIN MATCH (n:B) RETURN n";
  const NameSet skip = {"fold_or_to_in"};
  ExecuteOptions with_skip;
  with_skip.disabled_passes = &skip;
  // The run with a disabled pass has to come before the one with an empty set. Once the empty set
  // lets the plan in, it stays in the cache, and the check that the text is absent could no longer
  // hold.
  ASSERT_TRUE(execute_read(graph(), skipped, with_skip).has_value());
  EXPECT_FALSE(cached(skipped));
  const NameSet empty_skip;
  with_skip.disabled_passes = &empty_skip;
  ASSERT_TRUE(execute_read(graph(), skipped, with_skip).has_value());
  EXPECT_TRUE(cached(skipped)) << "an empty skip set does not bypass the cache";
}

}  // namespace
}  // namespace execute_read_tests
}  // namespace tarnel::engine::cypher

namespace tarnel::engine::cypher {
namespace execute_read_tests {
namespace {

TEST(ExecuteReadRun, RunsThePlanAndFinishesTheResult) {
  auto r = execute_read(graph(), "RETURN 1 AS a UNION RETURN 2 AS a", {});
  ASSERT_TRUE(r.has_value()) << error_text(r.error());
  EXPECT_EQ(r->columns, std::vector<std::string>{"a"});
  EXPECT_EQ(row_texts(*r), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(r->is_explain);
  EXPECT_FALSE(r->has_mutation);
  ASSERT_TRUE(r->stats.has_value());
  EXPECT_FALSE(r->stats->timeout_ms.has_value()) << "no deadline, no limit";

  ExecuteOptions later;
  // The reported limit is what remains of the 60 seconds when the run starts. A little time passes
  // between building the deadline and that start, so the checks accept a range above 50,000 and up
  // to 60,000 ms instead of one exact value.
  later.deadline = Deadline::after(std::chrono::seconds(60));
  auto limited = execute_read(graph(), "RETURN 1 AS a", later);
  ASSERT_TRUE(limited.has_value()) << error_text(limited.error());
  ASSERT_TRUE(limited->stats && limited->stats->timeout_ms);
  EXPECT_GT(*limited->stats->timeout_ms, 50'000U);
  EXPECT_LE(*limited->stats->timeout_ms, 60'000U);
}

TEST(ExecuteReadRun, ReportsAFailedRunAsCancelledTimedOutOrExecutionError) {
  // The first row gives 1 / 1, the second divides by zero. The text plans without trouble and
  // fails only while running, which is why its plan is in the cache after the error.
  const std::string text = "UNWIND [1, 0] AS x RETURN 1 / x AS y";
  {
    auto r = execute_read(graph(), text, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<EngineError::CypherExecution>()) << error_text(r.error());
    EXPECT_TRUE(cached(text)) << "a plan stays stored when its run fails";
  }
  ExecuteOptions past;
  // The deadline lies one second before the call. The limit is reported as 0 and not as a negative
  // span, which an unsigned count of milliseconds could not hold. The timeout also replaces the
  // division error that this text otherwise gives.
  past.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  {
    auto r = execute_read(graph(), text, past);
    ASSERT_FALSE(r.has_value());
    const auto* timeout = r.error().as<EngineError::CypherTimeout>();
    ASSERT_NE(timeout, nullptr) << error_text(r.error());
    EXPECT_EQ(timeout->limit_ms, 0U) << "a deadline before the start";
    EXPECT_FALSE(timeout->message.empty());
  }
  // Copying the options keeps the expired deadline, so both reasons to stop are present at once
  // and the result shows which one is reported.
  ExecuteOptions cancelled = past;
  cancelled.cancel_flag = CancelFlag();
  cancelled.cancel_flag->cancel();
  {
    auto r = execute_read(graph(), text, cancelled);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<EngineError::Cancelled>()) << "the flag wins over the deadline";
  }
}

}  // namespace
}  // namespace execute_read_tests
}  // namespace tarnel::engine::cypher

namespace tarnel::engine::cypher {
namespace execute_read_tests {
namespace {

TEST(ExecuteReadMatch, RunsMatchQueriesEndToEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // Rows are compared in order, so the queries with several rows sort them. Two comma patterns
  // multiply: 2 A nodes by 3 Person nodes give 6. The two R patterns in one MATCH give 2 rows and
  // not 4, since one edge may not serve both patterns. In the UNWIND of 1, 3, 5 the value 5
  // matches no Person and its row drops out, while an OPTIONAL MATCH that finds nothing keeps its
  // row with NULL.
  const std::vector<Case> cases = {
      {"MATCH (n:Person) WHERE n.id > 1 RETURN n.id AS id ORDER BY id", {"2", "3"}},
      {"MATCH (n:Person) RETURN count(*) AS c", {"3"}},
      {"MATCH (n) RETURN n.title AS t ORDER BY t LIMIT 3", {"\"A1\"", "\"A2\"", "\"B1\""}},
      {"MATCH (a:A)-[:R]->(b:B) RETURN a.title AS a, b.title AS b ORDER BY a",
       {"\"A1\" | \"B1\"", "\"A2\" | \"B2\""}},
      {"MATCH (b:B)<-[:R]-(a) RETURN b.title AS b, a.title AS a ORDER BY b DESC",
       {"\"B2\" | \"A2\"", "\"B1\" | \"A1\""}},
      {"MATCH (a:A), (p:Person) RETURN count(*) AS c", {"6"}},
      {"MATCH (a:A)-[:R]->(b), (c:A)-[:R]->(d) RETURN a.title AS a, c.title AS c ORDER BY a",
       {"\"A1\" | \"A2\"", "\"A2\" | \"A1\""}},
      {"MATCH (a:A) MATCH (a)-[:R]->(b) RETURN b.title AS b ORDER BY b", {"\"B1\"", "\"B2\""}},
      {"MATCH (a:A) OPTIONAL MATCH (a)<-[:R]-(x) RETURN a.title AS a, x AS x ORDER BY a",
       {"\"A1\" | NULL", "\"A2\" | NULL"}},
      {"MATCH (a:A) OPTIONAL MATCH (a)-[:R]->(x) RETURN a.title AS a, x.title AS x ORDER BY a",
       {"\"A1\" | \"B1\"", "\"A2\" | \"B2\""}},
      {"OPTIONAL MATCH (n:Nobody) RETURN n", {"NULL"}},
      {"MATCH p = (a:A)-[:R]->(b) RETURN p, b.title AS b ORDER BY b",
       {"path(nodes=2, rels=1) | \"B1\"", "path(nodes=2, rels=1) | \"B2\""}},
      {"MATCH p = (a:Person) WHERE a.id = 2 AND p IS NOT NULL RETURN p", {"path(nodes=1, rels=0)"}},
      {"UNWIND [1, 3, 5] AS x MATCH (p:Person {id: x}) RETURN x ORDER BY x", {"1", "3"}},
      {"UNWIND [1, 2] AS x MATCH (p:Person) WHERE p.id = x RETURN p.title AS t ORDER BY t",
       {"\"Person1\"", "\"Person2\""}},
      {"MATCH (n:Other) RETURN n.id AS id ORDER BY id DESC SKIP 1 LIMIT 1", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = execute_read(graph(), c.text, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    EXPECT_EQ(row_texts(*r), c.rows);
  }
}

TEST(ExecuteReadMatch, ProfilesAFusedFirstWhere) {
  auto r = execute_read(graph(), "PROFILE MATCH (n:Person) WHERE n.id > 1 RETURN n.id AS id", {});
  ASSERT_TRUE(r.has_value()) << error_text(r.error());
  ASSERT_TRUE(r->profile.has_value());
  // The WHERE is counted within the match step, so the profile has two entries instead of three.
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(r->profile->size(), 2u);
  EXPECT_EQ((*r->profile)[0].label, "Match :Person + Where (fused)");
  // As the first clause, the match receives no rows. It passes on 2 of the 3 Person nodes, those
  // with ids 2 and 3.
  EXPECT_EQ((*r->profile)[0].rows_in, 0u);
  EXPECT_EQ((*r->profile)[0].rows_out, 2u);
  EXPECT_EQ((*r->profile)[1].label, "Return");
}

TEST(ExecuteReadMatch, MatchAndUnwindReportTheirOwnBudgetErrorsFirst) {
  struct Case {
    std::string text;
    std::uint64_t budget;
    std::string error;
  };
  // Each budget is one below the work the named stage does: 10 nodes against 9, 3 × 3 = 9 joined
  // rows against 8, 3 list items against 2. The UNWIND case fails before its MATCH is reached. The
  // last case sets the budget to exactly 10 and succeeds, so the limit itself is still allowed. An
  // empty error text marks a case that should succeed.
  const std::vector<Case> cases = {
      {"MATCH (n) RETURN n", 9,
       "Query produced 10 work units while executing MATCH expansion, exceeding the "
       "max_work_units budget of 9. Add a LIMIT clause or raise max_work_units."},
      {"MATCH (a:Person) MATCH (b:Other) RETURN a", 8,
       "Query produced 9 rows while executing MATCH join, exceeding the max_work_units budget "
       "of 8. Add a LIMIT clause or raise max_work_units."},
      {"MATCH (a:Person) OPTIONAL MATCH (b:Other) RETURN a", 8,
       "Query produced 9 rows while executing OPTIONAL MATCH, exceeding the max_work_units "
       "budget of 8. Add a LIMIT clause or raise max_work_units."},
      {"UNWIND [1, 2, 3] AS x MATCH (n:Person) RETURN x", 2,
       "Query produced 3 work units while executing UNWIND collection, exceeding the "
       "max_work_units budget of 2. Add a LIMIT clause or raise max_work_units."},
      {"MATCH (n) RETURN n", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExecuteOptions options;
    options.max_work_units = c.budget;
    auto r = execute_read(graph(), c.text, options);
    if (c.error.empty()) {
      // GoogleTest evaluates the streamed message only when the check fails, so error() is not
      // read from a successful result.
      EXPECT_TRUE(r.has_value()) << error_text(r.error());
      continue;
    }
    ASSERT_FALSE(r.has_value());
    const auto* e = r.error().as<EngineError::CypherExecution>();
    ASSERT_NE(e, nullptr) << error_text(r.error());
    EXPECT_EQ(e->message, c.error);
  }
}

TEST(ExecuteReadWith, LaterClausesSeeOnlyWhatTheWithNames) {
  struct Case {
    std::string text;
    std::string count;
  };
  // Two A nodes, two B nodes, three Person nodes, ten nodes in all; A→B edges 0→2 and 1→3.
  const std::vector<Case> cases = {
      {"MATCH (n:A), (m:B) WITH n MATCH (m:Person) RETURN count(*) AS c", "12"},
      {"MATCH (n:A), (m:B) WITH n MATCH (m) RETURN count(*) AS c", "40"},
      {"MATCH (a:A)-[r:R]->(b:B) WITH a MATCH (a)-[r]->(x) RETURN count(*) AS c", "2"},
      {"MATCH (a:A)-[r:R]->(b:B) WITH a MATCH ()-[r]->() RETURN count(*) AS c", "4"},
      {"MATCH (n:A), (m:B) WITH * MATCH (m:B) RETURN count(*) AS c", "4"},
      {"MATCH (n:A), (m:B) WITH n, m MATCH (m:B) RETURN count(*) AS c", "4"},
      {"MATCH (n:A) WITH n AS x MATCH (n:Person) RETURN count(*) AS c", "6"},
      {"MATCH (n:A) WITH n AS x MATCH (x)-[:R]->(b) RETURN count(*) AS c", "2"},
      {"MATCH (n:A) WITH n.title AS t MATCH (n:B) RETURN count(*) AS c", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = execute_read(graph(), c.text, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    // The count tells whether a name was bound or fresh. After WITH n the four rows meet a new m:
    // 4 × 3 Person nodes give 12, and 4 × 10 nodes give 40, while a carried m leaves 4. Likewise
    // an r that is no longer bound matches both edges for each of 2 rows, giving 4 instead of 2.
    EXPECT_EQ(row_texts(*r), std::vector<std::string>{c.count});
  }
}

// A node that a WITH carries under another name, or that comes back out of a list, is a value of
// the row rather than a pattern binding; a label test still reads its labels.
TEST(ExecuteReadWith, ANodeCarriedUnderAnotherNameKeepsItsLabels) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // A label test on something other than a node gives false, for null too, and the string 'Person'
  // does not count as the label Person. The collect and UNWIND case takes the nodes through a list
  // and still finds all 3.
  const std::vector<Case> cases = {
      {"MATCH (n:Person) WITH n AS p RETURN p:Person AS yes, p:A AS no LIMIT 1", {"true | false"}},
      {"MATCH (n:Person) WITH n AS p WHERE p:Person RETURN count(*) AS c", {"3"}},
      {"MATCH (n) WITH n AS p WHERE p:A OR p:B RETURN count(*) AS c", {"4"}},
      {"MATCH (n:A) WITH n AS p WHERE NOT p:A RETURN count(*) AS c", {"0"}},
      {"MATCH (n:A) WITH n AS p, 1 AS one RETURN p:A AS a, p:B AS b LIMIT 1", {"true | false"}},
      {"MATCH (n:Person) WITH collect(n) AS ps UNWIND ps AS p WITH p WHERE p:Person "
       "RETURN count(*) AS c",
       {"3"}},
      {"UNWIND [1, 'Person', null] AS p RETURN p:Person AS c", {"false", "false", "false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = execute_read(graph(), c.text, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    EXPECT_EQ(row_texts(*r), c.rows);
  }
}

// An ORDER BY after a grouping projection names a grouping key by its own expression as well as by
// its alias, after RETURN and WITH alike; a variable that is no grouping key is refused as before.
TEST(ExecuteReadOrderBy, SortsGroupsByAKeyNamedByItsExpression) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // The sort expression is the key as written before the alias: n where the column is k, or c
  // where it is nodes. In the last case the first grouping yields the counts 4, 4 and 2, and
  // grouping those gives one id with 2 nodes and two ids with 4.
  const std::vector<Case> cases = {
      {"UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(*) AS c ORDER BY n DESC",
       {"3 | 3", "2 | 2", "1 | 1"}},
      {"UNWIND [1, 2, 2, 3, 3, 3] AS n WITH n AS k, count(*) AS c ORDER BY n DESC "
       "RETURN k, c",
       {"3 | 3", "2 | 2", "1 | 1"}},
      {"UNWIND [3, 1, 2, 1] AS n WITH DISTINCT n AS k ORDER BY n RETURN k", {"1", "2", "3"}},
      // Ids 1 and 2 have four nodes each, id 3 two.
      {"MATCH (n) WITH n.id AS i, count(*) AS c RETURN c AS nodes, count(*) AS ids ORDER BY c",
       {"2 | 1", "4 | 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = execute_read(graph(), c.text, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    EXPECT_EQ(row_texts(*r), c.rows);
  }
  // Grouping is by m, so n is not a key, even though m = n * 10 gives each group a single n. The
  // query is refused on that rule alone, after RETURN and after WITH, and the message has to name
  // 'n' in quotes.
  for (const std::string text :
       {"UNWIND [1, 2] AS n WITH n, n * 10 AS m RETURN m AS k, count(*) AS c ORDER BY n",
        "UNWIND [1, 2] AS n WITH n, n * 10 AS m WITH m AS k, count(*) AS c ORDER BY n "
        "RETURN k, c"}) {
    SCOPED_TRACE(text);
    auto r = execute_read(graph(), text, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(error_text(r.error()).find("'n'"), std::string::npos) << error_text(r.error());
  }
}

// An unaliased column is named by its expression, with the parentheses its grouping needs, so the
// name reads as the expression whose value the column holds.
TEST(ExecuteReadColumns, NamesKeepTheParenthesesTheirGroupingNeeds) {
  struct Case {
    std::string expression;
    std::string column;
    std::string value;
  };
  // Parentheses go where precedence or left-to-right order already implies them: (12 / 4) * 3
  // becomes 12 / 4 * 3. They stay where dropping them would change the value, as 10 - (4 - 3) is 9
  // but 10 - 4 - 3 is 3. String literals lose their quotes in the name, so 'a' shows as a.
  const std::vector<Case> cases = {
      {"12 / 4 * (3 - 2 * 4)", "12 / 4 * (3 - 2 * 4)", "-15"},
      {"12 / 4 * 3 - 2 * 4", "12 / 4 * 3 - 2 * 4", "1"},
      {"(12 / 4) * 3", "12 / 4 * 3", "9"},
      {"12 / (4 * 3)", "12 / (4 * 3)", "1"},
      {"10 - (4 - 3)", "10 - (4 - 3)", "9"},
      {"-(2 + 3) * 2", "-(2 + 3) * 2", "-10"},
      {"7 % (5 % 3)", "7 % (5 % 3)", "1"},
      {"'a' + (1 + 2)", "a + (1 + 2)", "\"a3\""},
      {"([1, 2] + [3])[2]", "([1, 2] + [3])[2]", "3"},
      {"(1 = 1) = (2 = 3)", "(1 = 1) = (2 = 3)", "false"},
      {"(null + 1) IS NULL", "null + 1 IS NULL", "true"},
      {"(null IS NULL) IS NULL", "(null IS NULL) IS NULL", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto r = execute_read(graph(), "RETURN " + c.expression, {});
    ASSERT_TRUE(r.has_value()) << error_text(r.error());
    EXPECT_EQ(r->columns, std::vector<std::string>{c.column});
    EXPECT_EQ(row_texts(*r), std::vector<std::string>{c.value});
  }
}

// Long chains of clauses are prepared clause by clause (no stage revisits every earlier clause for
// each clause) and answer as the short forms do.
TEST(ExecuteReadLongQueries, PreparesAndRunsThousandsOfClauses) {
  // Repeats the link n times between head and tail. With n = 2, the first case would read WITH 1
  // AS x WITH x WITH x RETURN x.
  const auto chain = [](const std::string& head, const std::string& link, int n,
                        const std::string& tail) {
    std::string text = head;
    for (int i = 0; i < n; ++i) text += " " + link;
    return text + " " + tail;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  };
  // Every link must hand on exactly one row, since one that doubled the rows would grow without
  // bound over thousands of repeats. The filter m.id = x finds only B1, the count over a missing
  // label still yields one group for x, and a bound n0 matches only itself.
  const std::vector<Case> cases = {
      {"passing a value on", chain("WITH 1 AS x", "WITH x", 10000, "RETURN x"), {"1"}},
      {"matching a bound node again",
       chain("MATCH (n0:A {id: 1})", "WITH n0 MATCH (n0)", 5000, "RETURN n0.id"),
       {"1"}},
      {"filtered matches",
       chain("WITH 1 AS x", "MATCH (m:B) WHERE m.id = x WITH x, m WHERE m.id > 0 WITH x", 2000,
             "RETURN x"),
       {"1"}},
      {"counted optional matches",
       chain("WITH 1 AS x", "OPTIONAL MATCH (m:Missing) WITH x, count(m) AS c WITH x", 2000,
             "RETURN x"),
       {"1"}},
      {"subqueries",
       chain("WITH 1 AS x", "CALL { WITH x RETURN x AS y } WITH x", 2000, "RETURN x"),
       {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = execute_read(graph(), c.text, {});
    // The message is cut to 300 characters so that a failure on a very long query keeps the log
    // readable.
    ASSERT_TRUE(r.has_value()) << error_text(r.error()).substr(0, 300);
    EXPECT_EQ(row_texts(*r), c.rows);
  }
}

}  // namespace
}  // namespace execute_read_tests
}  // namespace tarnel::engine::cypher
