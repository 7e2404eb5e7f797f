/*
 * Feeds values into aggregation states, finishes them and compares the rendered result, or the
 * error text, with a literal. A state starts fresh, takes in values, may absorb a second state by
 * merging, and is then finished under the same aggregate kind it was fed with. Plain values go
 * through the update function, while distinct ones are put straight into the state's set and are
 * aggregated when the state is finished. The merge tests build two states separately and check
 * that the result is what one state fed with both inputs, the first one's values leading, would
 * give.
 */
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace aggregate_state_tests {
namespace {

// 2^62 is 4611686018427387904. Two of them make 2^63, one more than the largest 64-bit integer,
// and adding the negative brings the total back to 2^62, so a case can leave the range and return
// to it.
constexpr std::int64_t kTwo62 = std::int64_t{1} << 62;

// Both outcomes become text, so one table column can hold the expected value or the expected
// error. An error of another kind than CypherExecution falls back to its general rendering instead
// of dereferencing a null pointer.
std::string finish_text(const AggState& state, bool distinct, AggKind kind) {
  auto value = aggregate_finish(state, distinct, kind);
  if (!value) {
    const auto* e = value.error().as<EngineError::CypherExecution>();
    return "error: " + (e != nullptr ? e->message : fmt_engine_error(value.error()));
  }
  return debug_string(*value);
}

// The finished aggregate over the values, fed in order.
std::string over(AggKind kind, const std::vector<Value>& values, bool distinct = false) {
  AggState state = AggState::fresh(distinct);
  for (const Value& v : values) {
    if (distinct) {
      // Nulls are dropped here because the distinct path does not go through the update function.
      // The set does the deduplication: 2, 2, 3 leaves 2 and 3, and the distinct sum is 5.
      if (!v.is_null()) state.distinct_values->insert(v);
    } else {
      aggregate_update(state, v, kind);
    }
  }
  return finish_text(state, distinct, kind);
}

TEST(AggregateState, UpdatesAndFinishesEachKind) {
  struct Case {
    const char* name;
    AggKind kind;
    std::vector<Value> values;
    bool distinct;
    const char* expected;
  };
  // The expected text names the kind as well as the number, so Int64(3) and Float64(3.0) are
  // different outcomes. The tie cases rely on this: the minimum and the maximum of 1 and 1.0 both
  // give Int64(1), the first one fed, although a distinct count holds the two apart and finds
  // three values in 1, 1.0, 2, 1.
  const Case cases[] = {
      {"exact sum beyond 64 bits",
       AggKind::Sum,
       {Value::int64(kTwo62), Value::int64(kTwo62), Value::int64(-kTwo62)},
       false,
       "Int64(4611686018427387904)"},
      {"sum overflow",
       AggKind::Sum,
       {Value::int64(kTwo62), Value::int64(kTwo62)},
       false,
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"sum of mixed numbers",
       AggKind::Sum,
       {Value::int64(1), Value::float64(2.5)},
       false,
       "Float64(3.5)"},
      {"sum of integers", AggKind::Sum, {Value::int64(1), Value::int64(2)}, false, "Int64(3)"},
      {"sum of no numbers", AggKind::Sum, {Value::string("a"), Value::null()}, false, "Int64(0)"},
      {"sum of unique ids",
       AggKind::Sum,
       {Value::unique_id(2), Value::unique_id(3)},
       false,
       "Float64(5.0)"},
      {"sum ignores booleans",
       AggKind::Sum,
       {Value::boolean(true), Value::int64(2)},
       false,
       "Int64(2)"},
      {"avg of nothing", AggKind::Avg, {Value::string("a")}, false, "Null"},
      {"avg of two", AggKind::Avg, {Value::int64(1), Value::int64(2)}, false, "Float64(1.5)"},
      {"avg ignores booleans",
       AggKind::Avg,
       {Value::boolean(true), Value::boolean(false)},
       false,
       "Null"},
      {"count skips null",
       AggKind::Count,
       {Value::int64(1), Value::null(), Value::string("x")},
       false,
       "Int64(2)"},
      {"count distinct tells 1 from 1.0",
       AggKind::Count,
       {Value::int64(1), Value::float64(1.0), Value::int64(2), Value::int64(1)},
       true,
       "Int64(3)"},
      {"min keeps the first of equals",
       AggKind::Min,
       {Value::int64(1), Value::float64(1.0)},
       false,
       "Int64(1)"},
      {"max keeps the first of equals",
       AggKind::Max,
       {Value::int64(1), Value::float64(1.0)},
       false,
       "Int64(1)"},
      {"min puts strings first",
       AggKind::Min,
       {Value::int64(3), Value::string("b")},
       false,
       "String(\"b\")"},
      {"min of nothing", AggKind::Min, {Value::null()}, false, "Null"},
      {"max of integers",
       AggKind::Max,
       {Value::int64(3), Value::int64(9), Value::int64(-2), Value::int64(9)},
       false,
       "Int64(9)"},
      {"min of floats past a NaN",
       AggKind::Min,
       {Value::float64(2.5), Value::float64(std::nan("")), Value::float64(-1.5)},
       false,
       "Float64(-1.5)"},
      {"max of floats is a NaN",
       AggKind::Max,
       {Value::float64(2.5), Value::float64(std::nan("")), Value::float64(-1.5)},
       false,
       "Float64(NaN)"},
      // The zeros are equal: the first is kept.
      {"max of the two zeros",
       AggKind::Max,
       {Value::float64(-0.0), Value::float64(0.0)},
       false,
       "Float64(-0.0)"},
      {"min of the two zeros",
       AggKind::Min,
       {Value::float64(0.0), Value::float64(-0.0)},
       false,
       "Float64(0.0)"},
      {"distinct sum",
       AggKind::Sum,
       {Value::int64(2), Value::int64(2), Value::int64(3)},
       true,
       "Int64(5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(over(c.kind, c.values, c.distinct), c.expected);
  }
}

TEST(AggregateState, CountStarIsCountedByTheCaller) {
  AggState state = AggState::fresh(false);
  // A row count has no argument value to feed, so the count is raised directly and finishing
  // reports it.
  state.count += 3;
  EXPECT_EQ(finish_text(state, false, AggKind::CountStar), "Int64(3)");
  // A distinct state that never received a value counts zero; it does not finish as null.
  EXPECT_EQ(finish_text(AggState::fresh(true), true, AggKind::Count), "Int64(0)");
}

TEST(AggregateState, MergeKeepsTheEarlierGroupsValueOnTies) {
  struct Case {
    const char* name;
    AggKind kind;
    std::vector<Value> first;
    std::vector<Value> second;
    const char* expected;
  };
  // The first group of the exact sum already stands at 2^63 before merging and comes back to 2^62
  // only with the second group, so the range may be judged only on finishing. The average must
  // carry total and count: 1 merged with 2 and 3 is 6 / 3 = 2.0, whereas the mean of the two
  // averages would be 1.75.
  const Case cases[] = {
      {"min tie", AggKind::Min, {Value::int64(1)}, {Value::float64(1.0)}, "Int64(1)"},
      {"max tie", AggKind::Max, {Value::int64(1)}, {Value::float64(1.0)}, "Int64(1)"},
      {"min smaller later", AggKind::Min, {Value::int64(2)}, {Value::float64(1.5)}, "Float64(1.5)"},
      {"max empty side", AggKind::Max, {}, {Value::int64(4)}, "Int64(4)"},
      {"exact sum across groups",
       AggKind::Sum,
       {Value::int64(kTwo62), Value::int64(kTwo62)},
       {Value::int64(-kTwo62)},
       "Int64(4611686018427387904)"},
      {"float spreads", AggKind::Sum, {Value::int64(1)}, {Value::float64(0.5)}, "Float64(1.5)"},
      {"avg over both",
       AggKind::Avg,
       {Value::int64(1)},
       {Value::int64(2), Value::int64(3)},
       "Float64(2.0)"},
      {"count", AggKind::Count, {Value::int64(1)}, {Value::int64(2), Value::null()}, "Int64(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggState first = AggState::fresh(false), second = AggState::fresh(false);
    for (const Value& v : c.first) aggregate_update(first, v, c.kind);
    for (const Value& v : c.second) aggregate_update(second, v, c.kind);
    // The target must be the earlier group, since its value wins a tie. The later state is given
    // up by the move and is not read again.
    aggregate_merge(first, std::move(second));
    EXPECT_EQ(finish_text(first, false, c.kind), c.expected);
  }
}

TEST(AggregateState, MergeUnitesDistinctCollections) {
  AggState first = AggState::fresh(true), second = AggState::fresh(true);
  first.distinct_nodes->insert(1);
  second.distinct_nodes->insert(1);
  second.distinct_nodes->insert(2);
  second.distinct_edges->insert(1);
  first.distinct_values->insert(Value::int64(5));
  second.distinct_values->insert(Value::int64(5));
  second.distinct_values->insert(Value::float64(5.0));
  aggregate_merge(first, std::move(second));
  // The distinct count adds the three collections after the union: nodes 1 and 2, edge 1, and the
  // values 5 and 5.0, which makes 2 + 1 + 2 = 5. Node 1 and edge 1 stay separate although their
  // numbers match.
  EXPECT_EQ(finish_text(first, true, AggKind::Count), "Int64(5)");
  // Nodes and edges add nothing to a sum, so only 5 + 5.0 remains, and the float makes the result
  // a float. Finishing takes the state as const, so the same state can be finished twice.
  EXPECT_EQ(finish_text(first, true, AggKind::Sum), "Float64(10.0)");
}

}  // namespace
}  // namespace aggregate_state_tests
}  // namespace tarnel::engine::cypher
