/*
 * Checks how CALL { } runs its body for the incoming rows and joins the results to them. Most
 * cases go from query text through parse and run_query and compare one result or error text. The
 * remaining tests call the steps beneath directly: the call over an input without rows, the
 * building of a body's start row from the outer bindings, and the handing of a nested executor's
 * warnings and diagnostics back to its parent.
 */
#include "engine/graph/cypher/exec/subquery/call_subquery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/query_run.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace call_subquery_tests {
namespace {

using run_test::error_text;
using run_test::parse;
using run_test::result_text;
using run_test::RunFixture;

// Each call builds its own fixture, so no budget or warning carries over between queries. Without
// max_work_units the fixture's own budget setting stays in place. Errors come back as text, which
// lets one table hold both outcomes.
std::string run(const std::string& text, std::optional<std::uint64_t> max_work_units = {}) {
  RunFixture f;
  if (max_work_units) f.executor().work_budget = std::make_shared<WorkBudget>(*max_work_units);
  auto result = run_query(f.executor(), parse(text), std::nullopt);
  return result ? result_text(*result) : "error: " + error_text(result.error());
}

// Goes from plain imports to scope errors. A body's rows multiply the incoming row, and a body
// without rows removes it: for x = 2 the filter z <> 2 leaves nothing, so the result goes from 1
// to 3.
TEST(CallSubquery, RunsTheBodyPerRowAndJoinsItsRows) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  // The two star cases differ in what WITH 1 AS y leaves in scope. After CALL (x) the import stays
  // visible, so RETURN * also returns x and collides with the outer x. In the legacy form x is an
  // ordinary variable that the second WITH drops, so just y is returned. When several imports are
  // unbound, the error names the lowest in byte order: a, though b is written first.
  const Case cases[] = {
      {"named import", "UNWIND [1, 2] AS x CALL (x) { RETURN x * 10 AS y } RETURN x, y",
       "x, y: [Int64(1), Int64(10)] [Int64(2), Int64(20)]"},
      {"several rows share the incoming row",
       "UNWIND [1, 5] AS x CALL (x) { UNWIND [x, x + 1, x + 2] AS z RETURN z } RETURN x, z",
       "x, z: [Int64(1), Int64(1)] [Int64(1), Int64(2)] [Int64(1), Int64(3)] [Int64(5), "
       "Int64(5)] [Int64(5), Int64(6)] [Int64(5), Int64(7)]"},
      {"no rows drops the incoming row",
       "UNWIND [1, 2, 3] AS x CALL (x) { UNWIND [x] AS z WITH z WHERE z <> 2 RETURN z } "
       "RETURN x, z",
       "x, z: [Int64(1), Int64(1)] [Int64(3), Int64(3)]"},
      {"legacy import", "UNWIND [1, 2] AS x CALL { WITH x RETURN x + 1 AS y } RETURN x, y",
       "x, y: [Int64(1), Int64(2)] [Int64(2), Int64(3)]"},
      {"import all", "UNWIND [1] AS x WITH x, 2 AS z CALL (*) { RETURN x + z AS s } RETURN s",
       "s: [Int64(3)]"},
      {"star returns the kept import",
       "UNWIND [4] AS x CALL (x) { WITH 1 AS y RETURN * } "
       "RETURN x, y",
       "error: CALL { } subquery returns a column `x` that already exists in the outer scope; "
       "rename the subquery's RETURN alias"},
      {"star of a legacy body", "UNWIND [4] AS x CALL { WITH x WITH 1 AS y RETURN * } RETURN x, y",
       "x, y: [Int64(4), Int64(1)]"},
      {"union in the body",
       "UNWIND [1, 2] AS x CALL (x) { RETURN x AS y UNION RETURN x * 10 AS y } RETURN x, y",
       "x, y: [Int64(1), Int64(1)] [Int64(1), Int64(10)] [Int64(2), Int64(2)] [Int64(2), "
       "Int64(20)]"},
      {"aggregate in the body",
       "UNWIND [1, 2] AS x CALL (x) { UNWIND [x, x] AS z RETURN sum(z) AS t } RETURN x, t",
       "x, t: [Int64(1), Int64(2)] [Int64(2), Int64(4)]"},
      {"unbound import", "UNWIND [1] AS a CALL (x) { RETURN 1 AS y } RETURN y",
       "error: CALL { } subquery imports variable `x`, but `x` is not bound in the outer scope "
       "at the CALL"},
      {"first missing import in byte order",
       "UNWIND [1] AS q CALL (b, a) { RETURN 1 AS y } RETURN y",
       "error: CALL { } subquery imports variable `a`, but `a` is not bound in the outer scope "
       "at the CALL"},
      {"returned column already in scope", "UNWIND [1] AS n CALL { RETURN 1 AS n } RETURN n",
       "error: CALL { } subquery returns a column `n` that already exists in the outer scope; "
       "rename the subquery's RETURN alias"},
      {"re-returning an import", "UNWIND [1] AS x CALL (x) { RETURN x } RETURN x",
       "error: CALL { } subquery returns a column `x` that already exists in the outer scope; "
       "rename the subquery's RETURN alias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.query), c.expected);
  }
}

// Two incoming rows times two body rows make four joined rows, one more than the budget of 3. The
// error names the row join as the stage.
TEST(CallSubquery, ChargesJoinedRowsToTheBudget) {
  EXPECT_EQ(run("UNWIND [1, 2] AS x CALL (x) { UNWIND [1, 2] AS z RETURN z } RETURN x, z", 3),
            "error: Query produced 4 rows while executing CALL subquery row join, exceeding the "
            "max_work_units budget of 3. Add a LIMIT clause or raise max_work_units.");
}

// The body cannot supply its column names by running when there is no incoming row, so they have
// to come from the query itself. They are appended after the input's columns in RETURN order: y2
// comes before x2.
TEST(CallSubquery, WithoutRowsStillAppendsTheColumns) {
  RunFixture f;
  RowSet input;
  input.columns = {"x", "y"};
  const CypherQuery body = parse("RETURN 1 AS y2, 2 AS x2");
  const NameSet scope = {"x", "y"};
  auto out = execute_call_subquery(f.executor(), SubqueryImport{SubqueryImport::Empty{}}, body,
                                   std::move(input), scope);
  ASSERT_TRUE(out.has_value()) << error_text(out.error());
  EXPECT_TRUE(out->rows.empty());
  EXPECT_EQ(out->columns, (std::vector<std::string>{"x", "y", "y2", "x2"}));
}

// Builds the row that a body starts from. The outer row holds one binding of each sort: a node, a
// relationship, a plain value and two nulls.
TEST(RowMergeBindings, CarriesImportsAndBindsUnmatchedNodes) {
  RunFixture f;
  ResultRow outer;
  bindings_insert_node(outer.node_bindings, "n", 2);
  bindings_insert_edge(outer.edge_bindings, "r", EdgeBinding{0, 2, 1});
  bindings_insert_value(outer.projected, "v", Value::int64(3));
  bindings_insert_value(outer.projected, "gone", Value::null());
  bindings_insert_value(outer.projected, "unused", Value::null());
  const std::vector<std::string> imports = {"gone", "missing", "n", "r", "unused", "v"};
  // The two names listed here decide how a null or absent import is treated. gone holds null and
  // missing is not bound at all; both become a node binding that matches no node. unused also
  // holds null but is not listed, so it stays a null value.
  const std::vector<std::string> referenced = {"gone", "missing"};
  const ResultRow start = row_merge_bindings(f.executor(), outer, imports, referenced);
  // The scan graph has five node slots: index 5 is no node.
  EXPECT_EQ(*start.node_binding("gone"), 5u);
  EXPECT_EQ(*start.node_binding("missing"), 5u);
  EXPECT_EQ(*start.node_binding("n"), 2u);
  EXPECT_EQ(*bindings_get_edge(start.edge_bindings, "r"), (EdgeBinding{0, 2, 1}));
  EXPECT_TRUE(start.projected_value("unused")->is_null());
  EXPECT_EQ(start.projected_value("v")->as_int64(), 3);
  // The name moves from the values to the node bindings. It must not remain in both, where it
  // would still read as a null value.
  EXPECT_EQ(start.projected_value("gone"), nullptr);
}

// Parent and nested executor share the warning "seen" and the diagnostic "no_index", so merging
// has to drop duplicates by content. "new" exists in the nested one alone and is added after the
// parent's own.
TEST(ExecutorAbsorbSubrun, MergesEachWarningAndDiagnosticOnceWithoutPrinting) {
  RunFixture f;
  auto sub = new_nested_executor(f.executor());
  executor_push_warning(f.executor(), "seen");
  ::testing::internal::CaptureStderr();
  // Capturing has begun by now, so output from the merges and the absorb would be noticed, while
  // the push to the parent lies outside the check.
  executor_merge_warning(*sub, "seen");
  executor_merge_warning(*sub, "new");
  executor_record_diagnostic(*sub, retrieval_diag_default("no_index"));
  executor_record_diagnostic(f.executor(), retrieval_diag_default("no_index"));
  executor_absorb_subrun(f.executor(), *sub);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(executor_take_warnings(f.executor()), (std::vector<std::string>{"seen", "new"}));
  EXPECT_EQ(executor_take_diagnostics(f.executor()).size(), 1u);
  // Absorbing also empties the nested executor's warnings, so they cannot be handed over a second
  // time.
  EXPECT_TRUE(executor_take_warnings(*sub).empty());
}

}  // namespace
}  // namespace call_subquery_tests
}  // namespace tarnel::engine::cypher
