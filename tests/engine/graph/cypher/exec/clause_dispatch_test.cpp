/*
 * Hands single clauses to the dispatcher and checks which it refuses, which it routes onward and
 * what the reading ones return. Each clause is cut out of a parsed query, or built directly, and
 * passed in with an explicit row set, so no pipeline runs before it. Two further tests cover
 * helpers that work without a clause: the check of an estimate against the work budget, and the
 * gathering of the names that a row set binds.
 */
#include "engine/graph/cypher/exec/clause_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace clause_dispatch_tests {
namespace {

using run_test::error_text;
using run_test::parse;
using run_test::RunFixture;

TEST(DispatchClause, RefusesWritesEvenWithoutRows) {
  struct Case {
    std::string text;
    // Position of the writing clause in the parsed query: 1 where a MATCH comes first, otherwise
    // 0.
    std::size_t clause;
  };
  const std::vector<Case> cases = {
      {"MERGE (a:A)", 0},
      {"CREATE (a:A)", 0},
      {"MATCH (n) SET n.x = 1", 1},
      {"MATCH (n) REMOVE n.x", 1},
      {"MATCH (n) DELETE n", 1},
      {"CREATE INDEX FOR (n:Person) ON (n.name)", 0},
      {"CREATE TEXT INDEX idx FOR (n:Person) ON (n.name)", 0},
      {"DROP INDEX idx", 0},
      {"CREATE CONSTRAINT c FOR (n:P) REQUIRE n.id IS UNIQUE", 0},
      {"DROP CONSTRAINT c", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunFixture f;
    const CypherQuery q = parse(c.text);
    // Stops before the index below can run past the end, should a text parse into fewer clauses
    // than its case expects.
    ASSERT_GT(q.clauses.size(), c.clause);
    // With no input rows there is nothing to write, so the refusal must come from the kind of
    // clause and not from an attempted change.
    auto rows = dispatch_clause(f.executor(), q.clauses[c.clause], RowSet{});
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(error_text(rows.error()), "Mutation clauses cannot be executed in read-only mode");
  }
}

TEST(DispatchClause, RoutesReadingSchemaCommandsToTheirExecutor) {
  for (const char* text :
       {"SHOW INDEXES", "SHOW CONSTRAINTS", "SHOW PROCEDURES", "SHOW FUNCTIONS"}) {
    SCOPED_TRACE(text);
    RunFixture f;
    const CypherQuery q = parse(text);
    ASSERT_EQ(q.clauses.size(), 1u);
    auto rows = dispatch_clause(f.executor(), q.clauses[0], RowSet{});
    // A command may succeed or fail for a reason of its own. What is ruled out is the read-only
    // refusal, which would mean that a reading command had been taken for a writing one.
    if (!rows) {
      EXPECT_NE(error_text(rows.error()), "Mutation clauses cannot be executed in read-only mode");
    }
  }
}

// The file named in the query is never needed: the dispatcher answers with an internal error
// before any reading, since this clause has to be run by its batch driver.
TEST(DispatchClause, RefusesLoadCsvOutsideItsBatchDriver) {
  RunFixture f;
  const CypherQuery q = parse("LOAD CSV FROM 'f.csv' AS row RETURN row");
  auto rows =
      dispatch_clause(f.executor(), q.clauses[0], run_test::projected_rows("x", {Value::int64(1)}));
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(error_text(rows.error()),
            "internal error: LOAD CSV reached the clause dispatcher instead of its batch driver. "
            "Please report this query.");
}

TEST(DispatchClause, FinishDropsRowsAndColumns) {
  RunFixture f;
  RowSet input = run_test::projected_rows("x", {Value::int64(1), Value::int64(2)});
  // Columns are set by hand so that the input has both rows and column names to lose; otherwise
  // the check for empty columns would prove little.
  input.columns = {"x"};
  auto rows = dispatch_clause(f.executor(), Clause::Finish{}, std::move(input));
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->rows.empty());
  EXPECT_TRUE(rows->columns.empty());
  EXPECT_FALSE(rows->deferred_items.has_value());
}

TEST(DispatchClause, ProjectsAReturnWithoutCarryingValues) {
  RunFixture f;
  const CypherQuery q = parse("RETURN x * 2 AS y");
  auto rows =
      dispatch_clause(f.executor(), q.clauses[0], run_test::projected_rows("x", {Value::int64(4)}));
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  EXPECT_EQ(run_test::column_texts(*rows, "y"), std::vector<std::string>{"Int64(8)"});
  // column_texts prints "-" for a row that has no such value, so this shows that x was dropped by
  // the projection and not merely left out of the column list.
  EXPECT_EQ(run_test::column_texts(*rows, "x"), std::vector<std::string>{"-"});
}

// The budget is inclusive: an estimate of 100 passes a budget of 100 and 101 fails. With no budget
// set, even 50,000,000 passes.
TEST(CheckWorkEstimate, TestsOnlyAnExplicitBudget) {
  struct Case {
    std::string name;
    std::optional<std::uint64_t> budget;
    std::uint64_t estimate;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no budget", std::nullopt, 50'000'000, ""},
      {"equal", 100, 100, ""},
      {"above", 100, 101,
       "Query produced 101 work units while executing fused node count, exceeding the "
       "max_work_units budget of 100. Add a LIMIT clause or raise max_work_units."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.executor().work_budget = std::make_shared<WorkBudget>(c.budget);
    // The check returns a message only when the estimate is too high, so an empty text stands for
    // a pass. The label passed in reappears in the message as the work being done.
    EXPECT_EQ(check_work_estimate(f.executor(), c.estimate, "fused node count").value_or(""),
              c.want);
  }
}

// Each name is bound in just one of the two rows and in a different kind of binding: node, edge,
// path or value. Looking at the first row alone would miss p and x, and skipping one kind would
// lose its name.
TEST(OuterNamesOf, CollectsNamesBoundInAnyRow) {
  RowSet rows;
  ResultRow first;
  bindings_insert_node(first.node_bindings, "a", 1);
  bindings_insert_edge(first.edge_bindings, "r", EdgeBinding{});
  rows.rows.push_back(first);
  ResultRow second;
  bindings_insert_path(second.path_bindings, "p", PathBinding{});
  bindings_insert_value(second.projected, "x", Value::int64(1));
  rows.rows.push_back(second);
  const NameSet names = outer_names_of(rows);
  EXPECT_EQ(names, (NameSet{"a", "r", "p", "x"}));
}

}  // namespace
}  // namespace clause_dispatch_tests
}  // namespace tarnel::engine::cypher
