/*
 * Runs whole queries through the clause pipeline and checks what happens between clauses: whether
 * a starting row is supplied, when a clause is skipped, and where the budget, the deadline and the
 * cancel flag are tested. Rows go in as a prepared set, pass from clause to clause, and come back
 * with columns and, on request, one profile entry per clause. The last tests call two parts
 * directly: the planner that decides whether a clause can be aggregated as a stream, and the
 * execution of a single WITH.
 */
#include "engine/graph/cypher/exec/clause_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace clause_pipeline_tests {
namespace {

using run_test::column_texts;
using run_test::error_text;
using run_test::parse;
using run_test::RunFixture;

TEST(RunClausePipeline, SeedsOneRowForAClauseThatOpensTheQuery) {
  RunFixture f;
  // RETURN makes one output row per input row, so an empty input alone would give nothing. The
  // single result shows that the pipeline put in one row to start from.
  auto rows = run_clause_pipeline(f.executor(), parse("RETURN 1 AS a"), RowSet{}, {});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(column_texts(*rows, "a"), std::vector<std::string>{"Int64(1)"});
  EXPECT_EQ(rows->columns, std::vector<std::string>{"a"});
}

TEST(RunClausePipeline, SeedsNothingWhenRowsComeIn) {
  RunFixture f;
  auto rows =
      run_clause_pipeline(f.executor(), parse("RETURN x + 1 AS a"),
                          run_test::projected_rows("x", {Value::int64(1), Value::int64(2)}), {});
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  // Two rows in and two out. A starting row added to a non-empty input would show up as a third
  // result.
  EXPECT_EQ(column_texts(*rows, "a"), (std::vector<std::string>{"Int64(2)", "Int64(3)"}));
}

TEST(RunClausePipeline, QueryWithoutClausesReturnsItsInput) {
  RunFixture f;
  // With no clause to run, the rows must pass through as they came.
  auto rows = run_clause_pipeline(f.executor(), CypherQuery{},
                                  run_test::projected_rows("x", {Value::int64(4)}), {});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(column_texts(*rows, "x"), std::vector<std::string>{"Int64(4)"});
}

TEST(RunClausePipeline, SkipsALaterMatchOnceNoRowsAreLeft) {
  RunFixture f;
  CypherQuery query = parse("PROFILE MATCH (n:T) RETURN n");
  // FINISH is put in front to empty the row set, including the starting row, so that the MATCH
  // after it has no input.
  query.clauses.insert(query.clauses.begin(), Clause(Clause::Finish{}));
  std::vector<ProfileEntry> profile;
  PipelineOptions options;
  options.profile = &profile;
  auto rows = run_clause_pipeline(f.executor(), query, RowSet{}, options);
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_TRUE(rows->rows.empty());
  // RETURN still runs on zero rows, which is why the result has its column name although it holds
  // no rows.
  EXPECT_EQ(rows->columns, std::vector<std::string>{"n"});
  ASSERT_EQ(profile.size(), 3u);
  EXPECT_EQ(profile[0].label, "Finish");
  // The skipped MATCH keeps its place in the profile with zeros throughout, so entries still line
  // up with the clauses of the query.
  EXPECT_EQ(profile[1], (ProfileEntry{"Match :T", 0, 0, 0}));
  EXPECT_EQ(profile[2].label, "Return");
  EXPECT_EQ(profile[2].rows_in, 0u);
}

TEST(RunClausePipeline, ChecksEachClauseOutputAgainstTheWorkBudget) {
  struct Case {
    std::string name;
    std::int64_t rows;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"at the budget", 100, ""},
      {"above it", 101,
       "Query produced 101 rows while executing Return, exceeding the max_work_units budget of "
       "100. Add a LIMIT clause or raise max_work_units."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.executor().work_budget = std::make_shared<WorkBudget>(100);
    std::vector<Value> values;
    for (std::int64_t i = 0; i < c.rows; ++i) values.push_back(Value::int64(i));
    auto rows = run_clause_pipeline(f.executor(), parse("RETURN n"),
                                    run_test::projected_rows("n", values), {});
    EXPECT_EQ(rows ? std::string() : error_text(rows.error()), c.want);
  }
}

TEST(RunClausePipeline, TestsStopConditionsBeforeEveryClause) {
  struct Case {
    std::string name;
    bool late;
    bool cancelled;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"late", true, false, kQueryTimeoutText},
      {"cancelled", false, true, kQueryCancelled},
      {"late and cancelled", true, true, kQueryTimeoutText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    if (c.late) {
      f.executor().deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
    }
    if (c.cancelled) {
      CancelFlag flag;
      flag.cancel();
      f.executor().cancel = flag;
    }
    // The query is a single constant RETURN, too small to reach a stop test inside a long loop.
    // The error must come from the test made before the clause starts.
    auto rows = run_clause_pipeline(f.executor(), parse("RETURN 1 AS a"), RowSet{}, {});
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(error_text(rows.error()), c.want);
  }
}

TEST(RunClausePipeline, WhereAfterAWithIsAClauseOfItsOwn) {
  RunFixture f;
  CypherQuery query = parse("PROFILE WITH x AS y RETURN y");
  const CypherQuery where = parse("MATCH (n) WHERE y > 1 RETURN n");
  // The WHERE is taken from a second parsed query, where it stands as its own clause after the
  // MATCH, and placed between WITH and RETURN. It can read y because the WITH has already renamed
  // x.
  query.clauses.insert(query.clauses.begin() + 1, where.clauses.at(1));
  std::vector<ProfileEntry> profile;
  PipelineOptions options;
  options.profile = &profile;
  auto rows = run_clause_pipeline(
      f.executor(), query,
      run_test::projected_rows("x", {Value::int64(1), Value::int64(2), Value::int64(3)}), options);
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(column_texts(*rows, "y"), (std::vector<std::string>{"Int64(2)", "Int64(3)"}));
  std::vector<std::string> labels;
  for (const ProfileEntry& entry : profile) labels.push_back(entry.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"With", "Where", "Return"}));
  // All three rows leave the WITH and enter the filter; y > 1 drops the first and keeps 2 and 3.
  EXPECT_EQ(profile[1].rows_in, 3u);
  EXPECT_EQ(profile[1].rows_out, 2u);
}

// Here the condition is written as part of the WITH text itself, and it tests the new name x. The
// starting row gives x = 2, which passes x > 1 and fails x > 5, leaving no rows but no error
// either.
TEST(RunClausePipeline, WithFiltersByItsWhere) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"WITH 2 AS x WHERE x > 1 RETURN x", {"Int64(2)"}},
      {"WITH 2 AS x WHERE x > 5 RETURN x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunFixture f;
    auto rows = run_clause_pipeline(f.executor(), parse(c.text), RowSet{}, {});
    ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
    EXPECT_EQ(column_texts(*rows, "x"), c.want);
  }
}

TEST(StreamingAggregationPlan, AcceptsSimpleAggregatesAndFoldsALiteralTopK) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // "none", or keys/aggregates/top-k
  };
  // A plan needs plain keys and bare aggregates: a computed key, an aggregate inside a larger
  // expression, a collect, a HAVING or the lack of any aggregate each rule it out. A sort without
  // a literal limit doesn't; the plan then covers just the aggregation.
  const std::vector<Case> cases = {
      {"top-k folded", "MATCH (n) RETURN n.k AS k, count(*) AS c, sum(n.x) AS s ORDER BY c LIMIT 5",
       "keys 1 aggregates 2 top-k 5"},
      {"no limit after order", "MATCH (n) RETURN count(*) AS c ORDER BY c", "keys 0 aggregates 1"},
      {"limit from a parameter", "MATCH (n) RETURN count(*) AS c ORDER BY c LIMIT $k",
       "keys 0 aggregates 1"},
      {"mean and average", "MATCH (n) RETURN mean(n.x), average(n.x), min(n.x), max(n.x), avg(n.x)",
       "keys 0 aggregates 5"},
      {"distinct argument", "MATCH (n) RETURN count(DISTINCT n.x)", "keys 0 aggregates 1"},
      {"with", "MATCH (n) WITH n, count(*) AS c RETURN n", "keys 1 aggregates 1"},
      {"collect", "MATCH (n) RETURN collect(n)", "none"},
      {"no aggregate", "MATCH (n) RETURN n.x", "none"},
      {"computed key", "MATCH (n) RETURN n.x + 1, count(*)", "none"},
      {"aggregate in an expression", "MATCH (n) RETURN count(*) + 1", "none"},
      {"having", "MATCH (n) RETURN n.k AS k, count(*) AS c HAVING c > 1", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = parse(c.text);
    ASSERT_GE(q.clauses.size(), 2u);
    // Index 1 is the clause after the MATCH. The planner is given the clauses but no parameter
    // values, so it can read LIMIT 5 as a number but not LIMIT $k.
    const auto plan = streaming_aggregation_plan(q.clauses, 1);
    std::string got = "none";
    if (plan) {
      got = fmt::format("keys {} aggregates {}", plan->key_items.size(),
                        plan->aggregate_items.size());
      if (plan->top_k) got += fmt::format(" top-k {}", *plan->top_k);
      // The limit and the sort order are folded in together or not at all. A caller that finds
      // top_k set can therefore rely on order_by being non-null.
      EXPECT_EQ(plan->top_k.has_value(), plan->order_by != nullptr);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(ExecuteWith, ProjectsItsItemsOnly) {
  RunFixture f;
  const CypherQuery q = parse("WITH x AS y, x * 2 AS z RETURN y");
  // Takes the inner clause out of the first parsed clause and runs it alone, so the RETURN never
  // gets to narrow the columns and both y and z can be checked.
  auto rows = execute_with(f.executor(), q.clauses[0].as<Clause::With>()->clause,
                           run_test::projected_rows("x", {Value::int64(3)}));
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(column_texts(*rows, "z"), std::vector<std::string>{"Int64(6)"});
  // The "-" shows that x is gone from the row itself: after a WITH only its own items remain
  // visible.
  EXPECT_EQ(column_texts(*rows, "x"), std::vector<std::string>{"-"});
}

}  // namespace
}  // namespace clause_pipeline_tests
}  // namespace tarnel::engine::cypher
