#include "engine/graph/cypher/exec/projection/top_k_projection.h"

#include <gtest/gtest.h>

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

FusedSortKey key(const std::string& text, bool ascending, NullsOrder nulls,
                 std::optional<std::uint64_t> item = std::nullopt) {
  return FusedSortKey{parse_expression(text), ascending, nulls, item};
}

std::string top(CypherExecutor& executor, const std::string& query, std::vector<FusedSortKey> keys,
                std::uint64_t k, std::vector<ResultRow> rows) {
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
    bindings_insert_value(rows[r].projected, "pos", i(static_cast<std::int64_t>(r)));
  }
  return rows;
}

TEST(ProjectTopK, KeepsTheBestRowsBestFirst) {
  TestExecutor executor;
  std::vector<Value> ten(10, i(4));
  EXPECT_EQ(top(*executor, "RETURN pos AS pos", {key("x", true, NullsOrder::Last)}, 3, xs(ten)),
            "pos=Int64(0); pos=Int64(1); pos=Int64(2)");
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
  EXPECT_EQ(result->columns, (std::vector<std::string>{"a", "b"}));
}

TEST(ProjectTopK, CopiesTheKeyIntoTheItemItNames) {
  TestExecutor executor;
  // The item would fail if it were evaluated; the key's value is copied instead.
  EXPECT_EQ(top(*executor, "RETURN pos AS pos, x / 0 AS v",
                {key("x * 2", false, NullsOrder::First, 1)}, 1, xs({i(1), i(3), i(2)})),
            "pos=Int64(1) v=Int64(6)");
}

TEST(ProjectTopK, FailsWhenAnyKeyFails) {
  TestExecutor executor;
  EXPECT_EQ(top(*executor, "RETURN x AS x", {key("10 / x", true, NullsOrder::Last)}, 1,
                xs({i(1), i(2), i(0)})),
            "error: Integer division by zero");
  TestExecutor late;
  late->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  EXPECT_EQ(top(*late, "RETURN x AS x", {key("x", true, NullsOrder::Last)}, 1, xs({i(1)})),
            "error: " + std::string(kQueryTimeoutText));
}

TEST(ProjectTopK, GrowsBeyondItsInitialRoom) {
  TestExecutor executor;
  std::vector<Value> values;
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

// The fused clause reached through the clause dispatcher.
std::string fused(CypherExecutor& executor, std::vector<FusedSortKey> keys, std::uint64_t limit,
                  std::vector<ResultRow> rows) {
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
  EXPECT_TRUE(executor_take_diagnostics(*executor).empty());
}

TEST(FusedOrderByTopK, RecordsThatVectorScoreKeysAreScoredExactly) {
  const std::string forced = "vector_score(x, 'emb', [1.0], 'cosine', {exact: true})";
  const std::string per_row = "vector_score(x, 'emb', [1.0], x)";
  {
    TestExecutor executor;
    (void)fused(*executor,
                {key(forced, false, NullsOrder::First), key(per_row, false, NullsOrder::First)}, 1,
                xs({i(1)}));
    const auto records = executor_take_diagnostics(*executor);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0],
              (RetrievalDiagnostic{"exact", "exact", "ordering_requires_exact", std::nullopt}));
    EXPECT_EQ(records[1].requested, "per_row");
  }
  {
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
