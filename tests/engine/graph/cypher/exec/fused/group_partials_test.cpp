/*
 * Runs partial aggregates through their whole life on a single slot: a function name becomes a
 * kind, the kind shapes a fresh record, values or texts are fed in, a later chunk's record may be
 * merged, and the slot is finished into a value or an error that is compared as text. Feeding,
 * merging and finishing have to use the kind the record was created with. Finishing does not use a
 * record up, so tests finish it, feed on and finish again.
 */
#include "engine/graph/cypher/exec/fused/group_partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace group_partials_tests {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

PartialKind kind_of(const char* function, bool distinct = false) {
  return partial_kind_of(function, distinct, false);
}

// Renders slot 0 with its type, so that Int64(2) and Float64(2.0) cannot pass for each other. A
// failed finish becomes "error: " and its message, or "?" when the error is of another kind than
// CypherExecution.
std::string finished(const GroupPartials& p, PartialKind kind) {
  auto v = finalize_aggregate(p.slots, 0, kind);
  if (!v) {
    const auto* e = v.error().as<EngineError::CypherExecution>();
    return "error: " + (e != nullptr ? e->message : std::string("?"));
  }
  return debug_string(*v);
}

// Accumulates in the order of `values`; min and max depend on it, since the first of equal values
// stays.
GroupPartials fed(const std::vector<Value>& values, PartialKind kind) {
  GroupPartials p = new_group_partials({kind});
  for (const Value& v : values) accumulate_partial(p.slots, 0, kind, v);
  return p;
}

// Folds a later chunk's record of one slot into `global`.
void merge_into(GroupPartials& global, GroupPartials chunk, PartialKind kind) {
  const std::vector<PartialKind> kinds = {kind};
  merge_group_partials(global.slots, chunk.slots, kinds);
}

TEST(GroupPartials, FinishesEachAggregateByName) {
  struct Case {
    const char* name;
    std::vector<Value> values;
    const char* function;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Overflow is judged when the sum is finished, not while it runs: kMax + 1 - 1 passes the 64-bit
  // limit midway and still ends as kMax, whereas kMax + 1 alone fails. One float makes the whole
  // sum a Float64, as in 1 + 2.5 = 3.5. Texts and booleans add nothing, so a sum of texts alone is
  // Int64(0), while their average, with no number to divide by, is Null.
  const std::vector<Case> cases{
      {"overflow absorbed",
       {Value::int64(kMax), Value::int64(1), Value::int64(-1)},
       "sum",
       "Int64(9223372036854775807)"},
      {"overflow",
       {Value::int64(kMax), Value::int64(1)},
       "sum",
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"mixed sum", {Value::int64(1), Value::float64(2.5)}, "sum", "Float64(3.5)"},
      {"texts sum", {Value::string("a"), Value::string("b")}, "sum", "Int64(0)"},
      {"texts avg", {Value::string("a")}, "avg", "Null"},
      {"booleans are not summed", {Value::boolean(true), Value::int64(2)}, "sum", "Int64(2)"},
      {"booleans are counted",
       {Value::boolean(true), Value::null(), Value::int64(2)},
       "count",
       "Int64(2)"},
      {"avg", {Value::int64(1), Value::int64(2)}, "avg", "Float64(1.5)"},
      {"mean", {Value::int64(1), Value::int64(2)}, "mean", "Float64(1.5)"},
      {"average", {Value::int64(1), Value::int64(2)}, "average", "Float64(1.5)"},
      {"min keeps the first of equals", {Value::int64(1), Value::float64(1.0)}, "min", "Int64(1)"},
      {"max keeps the first of equals",
       {Value::float64(1.0), Value::int64(1)},
       "max",
       "Float64(1.0)"},
      {"infinite float sum", {Value::float64(inf), Value::float64(1.0)}, "sum", "Float64(inf)"},
      {"nan float sum", {Value::float64(inf), Value::float64(-inf)}, "sum", "Float64(NaN)"},
      {"min of nothing", {Value::null()}, "min", "Null"},
      {"unique ids sum as floats", {Value::unique_id(2), Value::int64(1)}, "sum", "Float64(3.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PartialKind kind = kind_of(c.function);
    EXPECT_EQ(finished(fed(c.values, kind), kind), c.expected);
  }
}

TEST(GroupPartials, CountsDistinctValuesUnderValueEquality) {
  const PartialKind distinct = kind_of("count", true);
  // The null is not counted and the repeated 1 counts once, which leaves Int64(1) and the text
  // "1", two values of different types.
  GroupPartials p =
      fed({Value::int64(1), Value::int64(1), Value::null(), Value::string("1")}, distinct);
  EXPECT_EQ(finished(p, distinct), "Int64(2)");
  // A text fed as text is the String of that text.
  accumulate_partial_text(p.slots, 0, distinct, "1");
  // Only this float is new, taking the count from 2 to 3: Int64(1) and Float64(1.0) are distinct
  // here, although min and max treat them as equal.
  accumulate_partial(p.slots, 0, distinct, Value::float64(1.0));
  EXPECT_EQ(finished(p, distinct), "Int64(3)");
  accumulate_partial_text(p.slots, 0, distinct, "2");
  accumulate_partial(p.slots, 0, distinct, Value::string("2"));
  EXPECT_EQ(finished(p, distinct), "Int64(4)");
  for (const char* text : {"", "1", "section", "a longer text than sixteen bytes"}) {
    // A text and its String must hash alike, or a set that looks values up by hash would hold
    // both.
    EXPECT_EQ(text_value_hash(text), value_hash(Value::string(text))) << text;
  }
}

TEST(GroupPartials, TakesTextsAsTheirStrings) {
  for (const char* function : {"count", "sum", "avg", "min", "max"}) {
    SCOPED_TRACE(function);
    const PartialKind kind = kind_of(function);
    GroupPartials texts = new_group_partials({kind});
    for (const char* text : {"b", "a", "c"}) accumulate_partial_text(texts.slots, 0, kind, text);
    // The number after the texts makes the slot take both sorts of input and gives sum and avg
    // something to add.
    accumulate_partial(texts.slots, 0, kind, Value::int64(2));
    const GroupPartials values =
        fed({Value::string("b"), Value::string("a"), Value::string("c"), Value::int64(2)}, kind);
    EXPECT_EQ(finished(texts, kind), finished(values, kind));
  }
}

TEST(GroupPartials, CountsRowsWhateverTheirValue) {
  const PartialKind rows = partial_kind_of("count", false, true);
  EXPECT_EQ(rows, PartialKind::CountRows);
  EXPECT_EQ(finished(fed({Value::null(), Value::int64(1)}, rows), rows), "Int64(2)");
  // A function without a kind of its own maps to Other; a slot of that kind finishes as Null even
  // after it was fed a 1.
  EXPECT_EQ(partial_kind_of("stdev", false, false), PartialKind::Other);
  EXPECT_EQ(finished(fed({Value::int64(1)}, PartialKind::Other), PartialKind::Other), "Null");
}

TEST(GroupPartials, MergesInChunkOrder) {
  const PartialKind count = kind_of("count");
  const PartialKind min = kind_of("min");
  const PartialKind max = kind_of("max");
  const PartialKind sum = kind_of("sum");
  const std::vector<Value> early = {Value::int64(kMax), Value::float64(1.0)};
  const std::vector<Value> late = {Value::int64(1), Value::int64(1), Value::int64(-2)};
  GroupPartials counts = fed(early, count);
  merge_into(counts, fed(late, count), count);
  EXPECT_EQ(finished(counts, count), "Int64(5)");
  GroupPartials mins = fed(early, min);
  merge_into(mins, fed(late, min), min);
  EXPECT_EQ(finished(mins, min), "Int64(-2)");
  // Of equal maxima the earlier record's stays.
  GroupPartials first = fed({Value::float64(1.0)}, max);
  merge_into(first, fed({Value::int64(1)}, max), max);
  EXPECT_EQ(finished(first, max), "Float64(1.0)");

  GroupPartials ints = fed({Value::int64(kMax)}, sum);
  // An overflow is not final across chunks either: kMax + 1 fails when finished, yet merging a
  // third chunk of -1 brings the total back to kMax. A merge that gave up at the first overflow
  // would lose this.
  merge_into(ints, fed({Value::int64(1)}, sum), sum);
  EXPECT_EQ(finished(ints, sum),
            "error: Integer overflow in sum: result is outside the 64-bit integer range");
  merge_into(ints, fed({Value::int64(-1)}, sum), sum);
  EXPECT_EQ(finished(ints, sum), "Int64(9223372036854775807)");

  const PartialKind distinct = kind_of("count", true);
  GroupPartials d = fed({Value::int64(1)}, distinct);
  // The merge is a union, not a sum of counts: {1} and {1, 2} give 2, where adding 1 and 2 would
  // give 3.
  merge_into(d, fed({Value::int64(1), Value::int64(2)}, distinct), distinct);
  EXPECT_EQ(finished(d, distinct), "Int64(2)");
}

}  // namespace
}  // namespace group_partials_tests
}  // namespace tarnel::engine::cypher
