/*
 * Checks that folding columns of numbers block by block gives the aggregate that feeding the same
 * values one row at a time gives, down to the bits of a float. The helpers wrap one list of
 * numbers both as row values and as a column reader, run both paths on an executor over an empty
 * graph, and compare the finished states as text. Two further tests pin how several aggregates
 * share one fold, and at which rows a deadline or a cancel takes effect. States are matched to
 * specs and columns by position, so the three vectors must keep the same order and length.
 */
#include "engine/graph/cypher/exec/aggregation/number_blocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher {
namespace number_blocks_tests {
namespace {

constexpr AggKind kKinds[] = {AggKind::CountStar, AggKind::Count, AggKind::Sum,
                              AggKind::Avg,       AggKind::Min,   AggKind::Max};

DirGraph empty_graph() { return DirGraph(GraphBackend::memory(MemoryGraph{}), "", 0); }

// CountStar gets no argument because it counts rows, not values. The other kinds read a variable
// named v, but no row ever binds v here: the numbers come from the column at the same index.
StreamAggSpec spec_of(AggKind kind) {
  StreamAggSpec spec;
  spec.kind = kind;
  if (kind != AggKind::CountStar) spec.argument = Expression(Expression::Variable{"v"});
  return spec;
}

NumberColumn float_column(std::shared_ptr<const std::vector<double>> values) {
  NumberColumn column;
  // The lambda holds its own shared_ptr, so the numbers live as long as the column or a copy of
  // it. It fills the whole of out starting at row first and checks no bounds, so the row count
  // given to the fold must not exceed the vector's size.
  column.floats = [values](std::size_t first, std::span<double> out) {
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = (*values)[first + k];
  };
  return column;
}

NumberColumn integer_column(std::shared_ptr<const std::vector<std::int64_t>> values) {
  NumberColumn column;
  column.integers = [values](std::size_t first, std::span<std::int64_t> out) {
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = (*values)[first + k];
  };
  return column;
}

// The finished aggregate as text, a float with its exact bits (so -0.0 differs from 0.0 and one
// NaN from another), or the error's text.
std::string finished(const AggState& state, AggKind kind) {
  auto value = aggregate_finish(state, false, kind);
  if (!value) return "error: " + fmt_engine_error(value.error());
  if (value->kind() == ValueKind::Float64) {
    // Comparing the bits as an integer avoids two traps of comparing doubles: 0.0 equals -0.0, and
    // NaN differs from itself. Here 0.0 gives "float 0" and -0.0 gives "float
    // 9223372036854775808", while two NaNs match only if their bits do.
    return "float " + std::to_string(std::bit_cast<std::uint64_t>(value->as_float64()));
  }
  return debug_string(*value);
}

// Each kind's answer folded by blocks equals the one fed row by row.
void expect_folds_as_rows(const std::vector<Value>& values, const NumberColumn& column) {
  // Both arguments must hold the same numbers in the same order: the row path reads values, the
  // block path reads column, and values.size() is the row count for both. Running without a
  // deadline keeps a stop from ending the fold early.
  DirGraph graph = empty_graph();
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  for (const AggKind kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<StreamAggSpec> specs{spec_of(kind)};
    const std::vector<NumberColumn> columns{column};
    std::vector<AggState> folded{AggState::fresh(false)};
    ASSERT_TRUE(fold_number_columns(executor, values.size(), specs, columns, &folded));
    AggState rows = AggState::fresh(false);
    for (const Value& v : values) {
      if (kind == AggKind::CountStar) {
        // CountStar has no argument to pass to aggregate_update, so the row path counts the row
        // directly.
        ++rows.count;
      } else {
        aggregate_update(rows, v, kind);
      }
    }
    // An error is compared as text too, so an overflowing sum must fail with the same message on
    // both paths.
    EXPECT_EQ(finished(folded.front(), kind), finished(rows, kind));
  }
}

void expect_floats_fold_as_rows(const std::vector<double>& numbers) {
  std::vector<Value> values;
  for (const double x : numbers) values.push_back(Value::float64(x));
  expect_folds_as_rows(values, float_column(std::make_shared<std::vector<double>>(numbers)));
}

void expect_integers_fold_as_rows(const std::vector<std::int64_t>& numbers) {
  std::vector<Value> values;
  for (const std::int64_t x : numbers) values.push_back(Value::int64(x));
  expect_folds_as_rows(values,
                       integer_column(std::make_shared<std::vector<std::int64_t>>(numbers)));
}

TEST(NumberBlocks, FloatsFoldAsTheyUpdateRowByRow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Setting the lowest bit of the NaN's pattern gives a second NaN with other bits. The two differ
  // only in the text that finished makes, which shows which NaN an aggregate kept.
  const double other_nan = std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 1);
  expect_floats_fold_as_rows({});
  expect_floats_fold_as_rows({0.5});
  // The zeros compare equal, so minimum and maximum meet only ties here. The bits of the answer
  // reveal which of the tied values was kept, and the next line swaps the signs to test the
  // opposite order.
  expect_floats_fold_as_rows({0.0, -0.0, 0.0});
  expect_floats_fold_as_rows({-0.0, 0.0, -0.0});
  expect_floats_fold_as_rows({1.0, nan, 2.0, -inf});
  expect_floats_fold_as_rows({nan, 1.0, other_nan, inf, -nan});
  expect_floats_fold_as_rows({-nan, nan, -1.0});
  expect_floats_fold_as_rows({inf, -inf, 3.0, 3.0});
  // Many blocks, the ties and specials spread over their edges.
  std::vector<double> many;
  for (std::size_t i = 0; i < 10'000; ++i) {
    // 1,009 is prime and does not divide the multiplier, so any 1,009 consecutive rows take each
    // remainder once, in scattered order. Each such run therefore holds one NaN, one -0.0, one 0.0
    // and 37 ties of 0.25. Row 0 has remainder 0, so the list opens with a NaN.
    const std::size_t r = (i * 2'654'435'761u) % 1'009;
    many.push_back(r == 0   ? nan
                   : r == 1 ? -0.0
                   : r == 2 ? 0.0
                   : r < 40 ? 0.25
                            : 1.0 / static_cast<double>(r) - 0.01);
  }
  expect_floats_fold_as_rows(many);
  // 9.0 and -9.0 lie beyond all other ordinary numbers in the list. The two equal peaks sit side
  // by side on either side of index 1,024, so a tie has to be settled between neighbours there.
  many[1023] = 9.0;
  many[1024] = 9.0;
  many[4096] = -9.0;
  expect_floats_fold_as_rows(many);
  // Cutting to 1,024 rows leaves the 9.0 at index 1,023 as the last value and drops the -9.0.
  many.resize(1024);
  expect_floats_fold_as_rows(many);
  // Growing by one appends 0.0, not the 9.0 that stood at index 1,024 before the cut, so a single
  // zero follows the first 1,024 rows.
  many.resize(1025);
  expect_floats_fold_as_rows(many);
}

TEST(NumberBlocks, IntegersFoldAsTheyUpdateRowByRow) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  expect_integers_fold_as_rows({});
  expect_integers_fold_as_rows({7});
  expect_integers_fold_as_rows({3, -3, 3, 0});
  expect_integers_fold_as_rows({kMax, 1});  // the sum leaves the 64-bit range
  // The running total passes the 64-bit maximum at the second value and comes back at the third.
  // The exact total is -1, so a path that judged overflow at a different moment from the other
  // would show up.
  expect_integers_fold_as_rows({kMax, 1, -1, kMin});
  std::vector<std::int64_t> many;
  // The values run from -1,000 to 1,002 and repeat, so both signs occur and the extremes turn up
  // several times.
  for (std::int64_t i = 0; i < 9'000; ++i) many.push_back((i * 7'919) % 2'003 - 1'000);
  expect_integers_fold_as_rows(many);
}

TEST(NumberBlocks, SeveralAggregatesReadTheirOwnColumns) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  auto floats = std::make_shared<std::vector<double>>();
  auto integers = std::make_shared<std::vector<std::int64_t>>();
  for (std::size_t i = 0; i < 5'000; ++i) {
    floats->push_back(static_cast<double>(i % 97) / 8.0);
    integers->push_back(static_cast<std::int64_t>(i % 31) - 15);
  }
  const std::vector<StreamAggSpec> specs{spec_of(AggKind::CountStar), spec_of(AggKind::Max),
                                         spec_of(AggKind::Min), spec_of(AggKind::Sum)};
  // CountStar is paired with a column that has no reader at all, so the fold has to count its rows
  // without reading. The two float columns share one vector through the shared_ptr.
  const std::vector<NumberColumn> columns{NumberColumn{}, float_column(floats),
                                          integer_column(integers), float_column(floats)};
  std::vector<AggState> states(specs.size(), AggState::fresh(false));
  ASSERT_TRUE(fold_number_columns(executor, 5'000, specs, columns, &states));
  EXPECT_EQ(finished(states[0], AggKind::CountStar), "Int64(5000)");
  // The largest float is 96 / 8 = 12.0 and the smallest integer is 0 - 15 = -15. Each answer fits
  // only its own column, so mixed-up columns would fail.
  EXPECT_EQ(debug_string(*aggregate_finish(states[1], false, AggKind::Max)), "Float64(12.0)");
  EXPECT_EQ(debug_string(*aggregate_finish(states[2], false, AggKind::Min)), "Int64(-15)");
  // Every value is a multiple of one eighth and the total stays small, so each partial sum is
  // exact. The order of the additions can't change the bits compared below.
  double total = 0.0;
  for (const double x : *floats) total += x;
  EXPECT_EQ(finished(states[3], AggKind::Sum),
            "float " + std::to_string(std::bit_cast<std::uint64_t>(total)));
}

TEST(NumberBlocks, TestsTheStopAtTheRowsARowByRowPassWould) {
  DirGraph graph = empty_graph();
  const QueryParams params;
  const std::vector<StreamAggSpec> specs{spec_of(AggKind::Max)};
  {
    // A passed deadline stops before the first row, with or without a state to feed; no rows, no
    // test.
    const CypherExecutor executor(graph, params,
                                  Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)));
    const std::vector<NumberColumn> columns{
        float_column(std::make_shared<std::vector<double>>(3, 1.0))};
    std::vector<AggState> states{AggState::fresh(false)};
    const auto stopped = fold_number_columns(executor, 3, specs, columns, &states);
    ASSERT_FALSE(stopped);
    EXPECT_NE(fmt_engine_error(stopped.error()).find(kQueryTimeoutText), std::string::npos);
    // The state must still be untouched: a fold that read its rows first and tested the deadline
    // afterwards would leave a maximum here.
    EXPECT_FALSE(states.front().max.has_value());
    EXPECT_FALSE(fold_number_columns(executor, 3, specs, columns, nullptr));
    EXPECT_TRUE(fold_number_columns(executor, 0, specs, columns, &states));
  }
  // A cancel raised while row 2,048 is read is seen at row 4,096: a column of 4,096 rows ends
  // whole, one of 4,097 stops.
  for (const std::size_t count : {std::size_t{4'096}, std::size_t{4'097}}) {
    SCOPED_TRACE(count);
    CypherExecutor executor(graph, params, Deadline::none());
    // The flag has to exist before the reader below copies it. The copy and the executor's flag
    // share one state, which is how a cancel from inside the reader reaches the fold.
    executor.cancel.emplace();
    NumberColumn column;
    column.floats = [flag = *executor.cancel](std::size_t first, std::span<double> out) {
      // True just for the read that covers row 2,048, wherever its block begins: rows 2,048 to
      // 3,071 would raise the flag, rows 1,024 to 2,047 would not.
      if (first <= 2'048 && 2'048 < first + out.size()) flag.cancel();
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<double>(first + k);
    };
    const std::vector<NumberColumn> columns{column};
    std::vector<AggState> states{AggState::fresh(false)};
    const auto folded = fold_number_columns(executor, count, specs, columns, &states);
    // With 4,096 rows the last index is 4,095, so the test at row 4,096 is never reached and the
    // cancel goes unseen. One more row reaches it. Each value equals its row index, so a maximum
    // of 4095.0 shows the last row was read.
    EXPECT_EQ(folded.has_value(), count == 4'096);
    if (folded) {
      EXPECT_EQ(debug_string(*aggregate_finish(states.front(), false, AggKind::Max)),
                "Float64(4095.0)");
    } else {
      EXPECT_NE(fmt_engine_error(folded.error()).find(kQueryCancelled), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace number_blocks_tests
}  // namespace tarnel::engine::cypher
