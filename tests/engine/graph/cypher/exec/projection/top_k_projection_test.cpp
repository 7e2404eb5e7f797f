/*
 * Checks that projecting the best k rows gives the same rows, in the same order, as ranking the
 * whole input and cutting it. Small builders make rows that carry their arrival position, then
 * either call the projection directly or wrap the keys and limit in a fused clause and send it
 * through the dispatcher. Results are compared as rendered text, with failures as "error: " text.
 * The later tests cover what a shortcut could lose: ties, failures in later keys, and the
 * diagnostics recorded for vector scores.
 */
#include "engine/graph/cypher/exec/projection/top_k_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace top_k_projection_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::parse_return;
using row_test::render_rows;
using row_test::rows_of;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }

// The optional item is the zero-based index of the return item that takes the key's value; left
// out, the key serves for ordering alone.
FusedSortKey key(const std::string& text, bool ascending, NullsOrder nulls,
                 std::optional<std::uint64_t> item = std::nullopt) {
  return FusedSortKey{parse_expression(text), ascending, nulls, item};
}

std::string top(CypherExecutor& executor, const std::string& query, std::vector<FusedSortKey> keys,
                std::uint64_t k, std::vector<ResultRow> rows) {
  // Only the items of the parsed RETURN are passed on. The order and the row count come from keys
  // and k, so an ORDER BY or LIMIT written in the query text would have no effect.
  ReturnClause clause = parse_return(query);
  RowSet input;
  input.rows = std::move(rows);
  auto result = project_top_k(executor, clause.items, keys, k, std::move(input));
  if (!result) return "error: " + error_text(result.error());
  return render_rows(result->rows);
}

// Rows binding pos (input position) and x.
std::vector<ResultRow> xs(std::vector<Value> values) {
  std::vector<ResultRow> rows = rows_of("x", std::move(values));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Position is bound as an ordinary value, so a test can return it and show which of several
    // equal rows was kept.
    bindings_insert_value(rows[r].projected, "pos", i(static_cast<std::int64_t>(r)));
  }
  return rows;
}

TEST(ProjectTopK, KeepsTheBestRowsBestFirst) {
  TestExecutor executor;
  // Ten equal keys leave arrival order as the only tie-break, so positions 0, 1 and 2 must survive
  // in that order.
  std::vector<Value> ten(10, i(4));
  EXPECT_EQ(top(*executor, "RETURN pos AS pos", {key("x", true, NullsOrder::Last)}, 3, xs(ten)),
            "pos=Int64(0); pos=Int64(1); pos=Int64(2)");
  // With nulls first, the two nulls fill both places and push out 9 and 5. The next check puts
  // nulls last, so 9 and 7 win although a null is present.
  EXPECT_EQ(top(*executor, "RETURN x AS x", {key("x", false, NullsOrder::First)}, 2,
                xs({i(5), Value::null(), i(9), Value::null()})),
            "x=Null; x=Null");
  EXPECT_EQ(top(*executor, "RETURN x AS x", {key("x", false, NullsOrder::Last)}, 2,
                xs({i(5), Value::null(), i(9), i(7)})),
            "x=Int64(9); x=Int64(7)");
}

TEST(ProjectTopK, GivesOnlyColumnsForZeroRowsWanted) {
  TestExecutor executor;
  ReturnClause clause = parse_return("RETURN x AS a, pos AS b");
  RowSet input;
  input.rows = xs({i(1)});
  std::vector<FusedSortKey> keys = {key("x", true, NullsOrder::Last)};
  auto result = project_top_k(*executor, clause.items, keys, 0, std::move(input));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->rows.empty());
  // The names come from the return items, so they must be there even when no row is projected.
  EXPECT_EQ(result->columns, (std::vector<std::string>{"a", "b"}));
}

TEST(ProjectTopK, CopiesTheKeyIntoTheItemItNames) {
  // Item 1 is v, counting from zero. The descending keys are 2, 6 and 4, so the row at position 1
  // wins and its v shows 6.
  TestExecutor executor;
  // The item would fail if it were evaluated; the key's value is copied instead.
  EXPECT_EQ(top(*executor, "RETURN pos AS pos, x / 0 AS v",
                {key("x * 2", false, NullsOrder::First, 1)}, 1, xs({i(1), i(3), i(2)})),
            "pos=Int64(1) v=Int64(6)");
}

TEST(ProjectTopK, FailsWhenAnyKeyFails) {
  TestExecutor executor;
  // The first two keys are 10 and 5, and the third divides by zero. Unlike the plain ORDER BY over
  // query text, which sorts a failing key last, the top-k projection gives up with the error.
  EXPECT_EQ(top(*executor, "RETURN x AS x", {key("10 / x", true, NullsOrder::Last)}, 1,
                xs({i(1), i(2), i(0)})),
            "error: Integer division by zero");
  TestExecutor late;
  // A deadline one nanosecond in the past has already expired when the projection starts, so a
  // single row is enough to get the timeout.
  late->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  EXPECT_EQ(top(*late, "RETURN x AS x", {key("x", true, NullsOrder::Last)}, 1, xs({i(1)})),
            "error: " + std::string(kQueryTimeoutText));
}

TEST(ProjectTopK, GrowsBeyondItsInitialRoom) {
  TestExecutor executor;
  std::vector<Value> values;
  // Values arrive from 3000 down to 1, so under an ascending key each row beats those before it.
  // After 2000 rows the kept values are 3000 to 1001, and the last 1000 rows must each replace the
  // worst one, leaving 1 to 2000.
  for (std::int64_t v = 3000; v > 0; --v) values.push_back(i(v));
  ReturnClause clause = parse_return("RETURN x AS x");
  RowSet input;
  input.rows = xs(std::move(values));
  std::vector<FusedSortKey> keys = {key("x", true, NullsOrder::Last)};
  auto result = project_top_k(*executor, clause.items, keys, 2000, std::move(input));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->rows.size(), 2000u);
  EXPECT_EQ(result->rows.front().projected[0].second.as_int64(), 1);
  EXPECT_EQ(result->rows.back().projected[0].second.as_int64(), 2000);
}

// Rows binding pos, x and n (a node of the scan graph, whose names tie only between copies).
std::vector<ResultRow> xs_at(std::vector<Value> values, std::vector<std::uint32_t> nodes) {
  std::vector<ResultRow> rows = xs(std::move(values));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Node ids repeat when there are more rows than nodes, so the list must not be empty. Rows
    // that share a node share its name and tie on it.
    bindings_insert_node(rows[r].node_bindings, "n", nodes[r % nodes.size()]);
  }
  return rows;
}

// The first k rows of the whole ranking (a selector never full, so every key of every row is
// read) as the top-k gives them, for rows whose later keys are read only where the first ties
// with the kept rows or beats them.
TEST(ProjectTopK, ReadsLaterKeysOnlyWhereTheyMatterWithTheSameRows) {
  struct Case {
    const char* name;
    std::vector<Value> xs;
    std::vector<FusedSortKey> keys;
  };
  std::vector<Value> many;
  // 300 rows share just 11 distinct first keys, 0 to 10, so most comparisons with the kept rows
  // are ties that the name has to settle.
  for (std::int64_t v = 0; v < 300; ++v) many.push_back(i((v * 37) % 11));
  const Case cases[] = {
      {"first key descending, names ascending",
       {i(3), i(5), i(5), i(1), i(5), i(2), i(3)},
       {key("x", false, NullsOrder::First), key("n.name", true, NullsOrder::Last)}},
      {"first key ascending, names descending",
       {i(3), i(5), i(5), i(1), i(5), i(2), i(1)},
       {key("x", true, NullsOrder::Last), key("n.name", false, NullsOrder::First)}},
      {"nulls and mixed kinds in the first key",
       {Value::null(), i(2), Value::float64(2.0), Value::string("b"), Value::null(), i(2),
        Value::float64(1.5)},
       {key("x", false, NullsOrder::Last), key("n.name", true, NullsOrder::First)}},
      {"ties on every key keep arrival order",
       {i(1), i(1), i(1), i(1), i(1), i(1)},
       {key("x", true, NullsOrder::Last), key("n.name", true, NullsOrder::Last),
        key("n.missing", false, NullsOrder::First)}},
      {"a literal and a relationship-free property after the first key",
       {i(4), i(4), i(9), i(0), i(4), i(9)},
       {key("x", false, NullsOrder::First), key("7", true, NullsOrder::Last),
        key("n.id", false, NullsOrder::Last)}},
      {"many rows, few first keys",
       many,
       {key("x", true, NullsOrder::Last), key("n.name", false, NullsOrder::Last)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestExecutor executor;
    // Node 2 appears twice, so the rows at positions 1 and 5 tie on the name as well and arrival
    // order decides between them.
    const std::vector<std::uint32_t> nodes = {0, 2, 3, 4, 1, 2};
    // Asking for one row more than exist keeps the selector from filling up, which makes this the
    // reference ranking.
    const std::string whole =
        top(*executor, "RETURN pos AS pos", c.keys, c.xs.size() + 1, xs_at(c.xs, nodes));
    std::vector<std::string> ranked;
    // Splits the rendered rows on "; ". The last piece runs to the end of the text, and from then
    // lands two past the size, which ends the loop. Splitting this way is sound because each row
    // shows just an integer position, which cannot contain the separator.
    for (std::size_t from = 0, to = 0; from <= whole.size(); from = to + 2) {
      to = whole.find("; ", from);
      if (to == std::string::npos) to = whole.size();
      ranked.push_back(whole.substr(from, to - from));
    }
    // The wanted text is the first k pieces of the reference joined again; for k = 0 it is empty.
    // A mismatch means that skipping a later key changed which rows were kept or their order.
    for (std::uint64_t k : {0u, 1u, 2u, 3u, 5u}) {
      std::string want;
      for (std::size_t r = 0; r < std::min<std::size_t>(k, ranked.size()); ++r) {
        want += (r == 0 ? "" : "; ") + ranked[r];
      }
      EXPECT_EQ(top(*executor, "RETURN pos AS pos", c.keys, k, xs_at(c.xs, nodes)), want)
          << "k=" << k;
    }
  }
}

TEST(ProjectTopK, FailsWhenALaterKeyFailsOnARowTheFirstKeyLeavesOut) {
  TestExecutor executor;
  // Row 2's first key is worse than both kept rows; its second key still fails the query.
  EXPECT_EQ(top(*executor, "RETURN pos AS pos",
                {key("x", false, NullsOrder::First), key("10 / (pos - 2)", true, NullsOrder::Last)},
                2, xs_at({i(5), i(4), i(1)}, {0})),
            "error: Integer division by zero");
}

// The fused clause reached through the clause dispatcher.
std::string fused(CypherExecutor& executor, std::vector<FusedSortKey> keys, std::uint64_t limit,
                  std::vector<ResultRow> rows) {
  // The limit travels inside the clause here, unlike in top, which hands k straight to the
  // projection.
  Clause::FusedOrderByTopK clause{parse_return("RETURN x AS x"), std::move(keys), limit};
  RowSet input;
  input.rows = std::move(rows);
  auto result = dispatch_clause(executor, Clause{std::move(clause)}, std::move(input));
  if (!result) return "error: " + error_text(result.error());
  return render_rows(result->rows);
}

TEST(FusedOrderByTopK, RunsThroughTheDispatcher) {
  TestExecutor executor;
  EXPECT_EQ(fused(*executor, {key("x", false, NullsOrder::First, 0)}, 2, xs({i(1), i(3), i(2)})),
            "x=Int64(3); x=Int64(2)");
  // A key that calls no vector_score leaves no diagnostic behind.
  EXPECT_TRUE(executor_take_diagnostics(*executor).empty());
}

TEST(FusedOrderByTopK, RecordsThatVectorScoreKeysAreScoredExactly) {
  const std::string forced = "vector_score(x, 'emb', [1.0], 'cosine', {exact: true})";
  // The options argument is the variable x, so its content is known only row by row, and the
  // record says "per_row". The forced key spells out exact: true in the query text.
  const std::string per_row = "vector_score(x, 'emb', [1.0], x)";
  {
    TestExecutor executor;
    (void)fused(*executor,
                {key(forced, false, NullsOrder::First), key(per_row, false, NullsOrder::First)}, 1,
                xs({i(1)}));
    const auto records = executor_take_diagnostics(*executor);
    // One record per scoring key, in key order. The outcome of the run is discarded because just
    // the diagnostics matter.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0],
              (RetrievalDiagnostic{"exact", "exact", "ordering_requires_exact", std::nullopt}));
    EXPECT_EQ(records[1].requested, "per_row");
  }
  {
    // Neither a limit of 0 nor an empty input may leave a record.
    TestExecutor executor;
    (void)fused(*executor, {key(forced, false, NullsOrder::First)}, 0, xs({i(1)}));
    (void)fused(*executor, {key(forced, false, NullsOrder::First)}, 1, {});
    EXPECT_TRUE(executor_take_diagnostics(*executor).empty());
  }
  TestExecutor executor;
  EXPECT_EQ(fused(*executor,
                  {key("vector_score(x, 'emb', [1.0], {fast: true})", false, NullsOrder::First)}, 1,
                  xs({i(1)})),
            "error: vector_score(): unknown options key 'fast'; use 'exact'");
}

}  // namespace
}  // namespace top_k_projection_tests
}  // namespace tarnel::engine::cypher
