// Streaming aggregation over a source that offers its value columns (a streamed CALL's): grouping
// by one Int64 key column reads the columns without making a row, and its groups, their order
// and their aggregates equal those of the same rows pulled one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace integer_key_column_tests {
namespace {

using row_test::error_text;
using row_test::parse_return;
using row_test::render_rows;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }

// Both vectors must have the same length, since the key column's size is taken as the number of
// rows.
struct Columns {
  std::vector<Value> k;
  std::vector<Value> v;
};

// Builds the comparison input: the same data as plain rows, with no columns offered.
std::vector<ResultRow> rows_from(const Columns& columns) {
  std::vector<ResultRow> rows(columns.k.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bindings_insert_value(rows[r].projected, "k", columns.k[r]);
    bindings_insert_value(rows[r].projected, "v", columns.v[r]);
  }
  return rows;
}

// The columns as a source offers them: rows on demand (each pull counted), each column by
// position, and a column as integers when every value is an Int64, as the procedures offer them.
RowStream offered_stream(std::shared_ptr<const Columns> columns,
                         std::shared_ptr<std::size_t> pulled) {
  // The position is shared so that copies of the refill function go on from one place. The pull
  // counter is a separate object because the test reads it after the stream has been consumed.
  auto next = std::make_shared<std::size_t>(0);
  RowStream stream({"k", "v"}, RowStream::Refill([columns, pulled, next](ResultRow& row) {
                     if (*next >= columns->k.size()) return false;
                     // Starts from an empty row, so values of the previous pull cannot remain in a
                     // row object that is handed in again.
                     row = ResultRow{};
                     bindings_insert_value(row.projected, "k", columns->k[*next]);
                     bindings_insert_value(row.projected, "v", columns->v[*next]);
                     ++*next;
                     ++*pulled;
                     return true;
                   }));
  // Holds the shared pointer by value, so a closure that copies this lookup keeps the data alive.
  // An unknown name gives null, which the callers turn into an absent column.
  const auto column_of = [columns](std::string_view name) -> const std::vector<Value>* {
    if (name == "k") return &columns->k;
    if (name == "v") return &columns->v;
    return nullptr;
  };
  StreamColumns offered;
  offered.count = columns->k.size();
  offered.lookup = [column_of](std::string_view name) -> std::optional<ColumnReader> {
    const std::vector<Value>* values = column_of(name);
    if (values == nullptr) return std::nullopt;
    // Captures a plain pointer into the shared data, as the integer reader below does. Neither
    // owns the data, so they stay valid only while something else holds it, here the test loop.
    return ColumnReader([values](std::size_t r) { return (*values)[r]; });
  };
  offered.numbers = [column_of](std::string_view name) -> std::optional<NumberColumn> {
    const std::vector<Value>* values = column_of(name);
    if (values == nullptr) return std::nullopt;
    // One value of another kind withdraws the whole column, which lets the reader below call
    // as_int64 without checking. A column without values passes, so the case with no rows still
    // counts as an integer column.
    for (const Value& value : *values) {
      if (value.kind() != ValueKind::Int64) return std::nullopt;
    }
    NumberColumn column;
    // Fills the whole span starting at the given row. There is no bounds check, so the caller must
    // keep the first row plus the span's size within the offered count.
    column.integers = [values](std::size_t first, std::span<std::int64_t> out) {
      for (std::size_t r = 0; r < out.size(); ++r) out[r] = (*values)[first + r].as_int64();
    };
    return column;
  };
  stream.offer_columns(std::move(offered));
  return stream;
}

// Follows the streaming path from end to end: plan the clause, derive a spec for each aggregate
// item, run the aggregation and drain the resulting stream into rows. Both inputs of the test go
// through it, so only the source differs between them.
std::string aggregated(CypherExecutor& executor, const ReturnClause& clause, RowStream input) {
  std::vector<Clause> clauses;
  clauses.push_back(Clause{Clause::Return{clause}});
  const auto plan = streaming_aggregation_plan(clauses, 0);
  // The expectation does not stop the function, so the missing plan is caught again below before
  // it is dereferenced.
  EXPECT_TRUE(plan.has_value());
  if (!plan) return "";
  std::vector<StreamAggSpec> specs;
  for (std::size_t a : plan->aggregate_items) {
    // Specs are pushed in the order of the plan's aggregate items, because the two lists are
    // passed on side by side. The query must use aggregates that have a spec, as the result is
    // dereferenced at once.
    specs.push_back(*stream_agg_spec_of(executor, clause.items[a].expression));
  }
  auto stream = execute_streaming_aggregation(executor, std::move(input), clause, plan->key_items,
                                              plan->aggregate_items, specs);
  if (!stream) return "error: " + error_text(stream.error());
  // Aggregation can fail when it is started or while its output is drained. Both give the same
  // form of text, so the comparison does not depend on when a source's error shows up.
  auto collected = collect_row_stream(std::move(*stream));
  if (!collected) return "error: " + error_text(collected.error());
  return render_rows(collected->rows);
}

TEST(IntegerKeyColumn, GroupsAsTheRowByRowPass) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kTwo62 = std::int64_t{1} << 62;
  struct Case {
    const char* name;
    const char* query;
    Columns columns;
    bool columnar;  // whether no row is made
    std::optional<std::uint64_t> group_limit;
  };
  Columns many;
  for (std::int64_t r = 0; r < 7000; ++r) {
    // The factor shares no divisor with the prime 3001, so the first 3001 rows visit each key from
    // -1500 to 1500 once, in scattered order: row 0 gives -1500 and row 1 gives 417. Over 7000
    // rows each key gets two or three rows.
    many.k.push_back(i((r * 7919) % 3001 - 1500));
    // Every fifth value is null, so the row count and the sum of a group draw on different numbers
    // of rows.
    many.v.push_back(r % 5 == 0 ? Value::null() : i(r));
  }
  // The flag depends on the key column and the aggregates. Floats, strings and nulls in v leave
  // the case columnar, whereas a single key that is no Int64, or a DISTINCT aggregate, makes the
  // source produce rows.
  const Case cases[] = {
      {"repeated keys in first-appearance order",
       "RETURN k AS key, count(*) AS c",
       {{i(3), i(1), i(3), i(2), i(1), i(3)}, {i(0), i(0), i(0), i(0), i(0), i(0)}},
       true,
       std::nullopt},
      {"extreme and negative keys",
       "RETURN k, count(*) AS c, max(v) AS hi",
       {{i(kMin), i(kMax), i(0), i(-1), i(kMin), i(kMax)}, {i(1), i(2), i(3), i(4), i(5), i(6)}},
       true,
       std::nullopt},
      {"aggregates over a value column of mixed kinds and nulls",
       "RETURN k, count(*) AS c, count(v) AS n, sum(v) AS s, avg(v) AS a, min(v) AS lo, "
       "max(v) AS hi",
       {{i(1), i(2), i(1), i(1), i(2), i(1)},
        {i(4), Value::float64(1.5), Value::null(), Value::string("x"), i(-3), Value::float64(0.5)}},
       true,
       std::nullopt},
      {"more groups than the first table holds, by their keys' first rows",
       "RETURN k, count(*) AS c, sum(v) AS s", many, true, std::nullopt},
      {"an integer sum outside the 64-bit range fails",
       "RETURN k, sum(v) AS s",
       {{i(1), i(1), i(1)}, {i(kTwo62), i(kTwo62), i(kTwo62)}},
       true,
       std::nullopt},
      {"no rows", "RETURN k, count(*) AS c", {{}, {}}, true, std::nullopt},
      {"no more groups past the limit",
       "RETURN k, count(*) AS c",
       {{i(5), i(6), i(7), i(5), i(7), i(6)}, {i(0), i(0), i(0), i(0), i(0), i(0)}},
       true,
       2},
      {"a key column meeting a float: 1 and 1.0 are two groups",
       "RETURN k, count(*) AS c",
       {{i(1), Value::float64(1.0), i(1), Value::float64(2.5)}, {i(0), i(0), i(0), i(0)}},
       false,
       std::nullopt},
      {"a key column meeting a string and a null",
       "RETURN k, count(*) AS c",
       {{i(1), Value::string("1"), Value::null(), i(1), Value::null()},
        {i(0), i(0), i(0), i(0), i(0)}},
       false,
       std::nullopt},
      {"a distinct count reads rows",
       "RETURN k, count(DISTINCT v) AS d",
       {{i(1), i(1), i(2)}, {i(4), i(4), i(4)}},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestExecutor executor;
    ReturnClause clause = parse_return(c.query);
    // The hint is set on the clause before both runs, so the two inputs are grouped under the same
    // limit.
    clause.group_limit_hint = c.group_limit;
    auto columns = std::make_shared<const Columns>(c.columns);
    auto pulled = std::make_shared<std::size_t>(0);
    // This run has both ways open, columns or rows, and the counter tells afterwards which one was
    // taken.
    const std::string offered = aggregated(*executor, clause, offered_stream(columns, pulled));
    const std::string pulled_rows =
        aggregated(*executor, clause, row_stream_from_vec(rows_from(c.columns), {"k", "v"}));
    EXPECT_EQ(offered, pulled_rows);
    // Equal results could both be empty, for example when no plan was found. An empty text is
    // accepted only for the case without rows.
    EXPECT_FALSE(offered.empty() && !c.columns.k.empty());
    if (c.columnar) {
      // Equal results alone would not show that the columns were read. A single pull here means
      // the row path was used.
      EXPECT_EQ(*pulled, 0u);
    } else {
      // Falling back must read each row exactly once: a lower count would mean skipped rows, a
      // higher one rows read twice.
      EXPECT_EQ(*pulled, c.columns.k.size());
    }
  }
}

}  // namespace
}  // namespace integer_key_column_tests
}  // namespace tarnel::engine::cypher
