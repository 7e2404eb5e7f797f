/*
 * Checks how binary operators treat pairs of values, from integer arithmetic and joining to
 * calendar shifts and durations, and how a running minimum or maximum is replaced. The table tests
 * give rows of an operator, two operands and the wanted text; run() applies the operator and
 * outcome() turns the value or the error into one string, so type, value and message are compared
 * at once. The tests of the size limit and of the extremum call their functions directly. The
 * tests share constants and small value builders but no mutable state, so their order does not
 * matter.
 */
#include "engine/graph/cypher/exec/expression/operators.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace operators_tests {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Its magnitude is one above kMax, so negating it, dividing it by -1 or subtracting 1 from it
// leaves the 64-bit range. Several rows below rest on this.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }
Value s(std::string_view v) { return Value::string(v); }
// The result of make_date is dereferenced unchecked, so the arguments must name a day that exists:
// 2024-02-29 will do, 2023-02-29 will not.
Value date(std::int64_t y, unsigned m, unsigned d) { return Value::date_time(*make_date(y, m, d)); }
Value stamp(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned se) {
  // Both the day and the time of day are dereferenced unchecked, so each has to be valid.
  return Value::timestamp(*make_timestamp(*make_date(y, mo, d), h, mi, se));
}
Value dur(std::int32_t months, std::int32_t days, std::int64_t seconds) {
  // The three components stay apart here: dur(0, 0, 25 * 3600) holds zero days and 90000 seconds,
  // not one day and an hour. The row where seconds do not move a date depends on that.
  return Value::duration(Duration{months, days, seconds});
}

// The debug text of the result, or "error: " and the message.
std::string outcome(const Result<Value, std::string>& r) {
  // The text carries the type, so Int64(3) and Float64(3.0) do not match and a wrong promotion
  // fails a row even when the numbers are equal.
  return r ? debug_string(*r) : "error: " + r.error();
}

// One operation with its operands in written order, which matters for subtraction and joining;
// want is compared as a whole string, so error messages must match to the letter.
struct Case {
  std::string name;
  BinaryOperator op;
  Value left;
  Value right;
  std::string want;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Puts the row's name into a failure report. As the check below is an EXPECT, the remaining
    // rows still run after a failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(apply_binary_operator(c.op, c.left, c.right)), c.want);
  }
}

using Op = BinaryOperator;

// The overflow rows sit just past the edge: 4611686018427387904 is 2^62, so doubling it gives
// 2^63, one above kMax. A zero divisor is an error when both operands are integers, but gives Null
// as soon as one of them is a float. Division truncates toward zero and the remainder fits it: -7
// / 2 is -3 and -7 % 2 is -1, since -3 * 2 - 1 is -7.
TEST(Operators, CheckEveryIntegerResult) {
  run({
      {"add", Op::Add, i(kMax), i(1),
       "error: Integer overflow in addition: 9223372036854775807 + 1 is outside the 64-bit "
       "integer range"},
      {"subtract", Op::Subtract, i(kMin), i(1),
       "error: Integer overflow in subtraction: -9223372036854775808 - 1 is outside the 64-bit "
       "integer range"},
      {"multiply", Op::Multiply, i(4611686018427387904), i(2),
       "error: Integer overflow in multiplication: 4611686018427387904 * 2 is outside the 64-bit "
       "integer range"},
      {"divide", Op::Divide, i(kMin), i(-1),
       "error: Integer overflow in division: -9223372036854775808 / -1 is outside the 64-bit "
       "integer range"},
      {"modulo", Op::Modulo, i(kMin), i(-1),
       "error: Integer overflow in modulo: -9223372036854775808 % -1 is outside the 64-bit "
       "integer range"},
      {"divide by zero", Op::Divide, i(7), i(0), "error: Integer division by zero"},
      {"modulo by zero", Op::Modulo, i(7), i(0), "error: Integer modulo by zero"},
      {"float divide by zero", Op::Divide, f(7.0), i(0), "Null"},
      {"divide by float zero", Op::Divide, i(7), f(-0.0), "Null"},
      {"modulo by float zero", Op::Modulo, i(7), f(0.0), "Null"},
      {"truncating division", Op::Divide, i(-7), i(2), "Int64(-3)"},
      {"remainder takes the dividend's sign", Op::Modulo, i(-7), i(2), "Int64(-1)"},
      {"float remainder", Op::Modulo, f(7.5), i(2), "Float64(1.5)"},
      {"in range", Op::Add, i(1), i(2), "Int64(3)"},
      {"mixed", Op::Add, i(1), f(2.5), "Float64(3.5)"},
      {"unique ids add as floats", Op::Add, Value::unique_id(1), Value::unique_id(2),
       "Float64(3.0)"},
      {"boolean", Op::Add, i(1), Value::boolean(true), "Null"},
      {"null", Op::Add, Value::null(), i(1), "Null"},
      {"text minus number", Op::Subtract, s("a"), i(1), "Null"},
  });
}

// A null operand turns a text join into Null, but beside a list it counts as an item, so [1] +
// null has two items. Concat turns numbers into text, giving "12" for 1 and 2 where Add would give
// 3. An integral float keeps its fraction in the text, "a1.0", which tells it from the integer.
TEST(Operators, JoinTextsAndLists) {
  run({
      {"text and integer", Op::Add, s("a"), i(1), "String(\"a1\")"},
      {"text and integral float", Op::Add, s("a"), f(1.0), "String(\"a1.0\")"},
      {"boolean and text", Op::Add, Value::boolean(true), s("x"), "String(\"truex\")"},
      {"text and null", Op::Add, s("a"), Value::null(), "Null"},
      {"null and text", Op::Add, Value::null(), s("a"), "Null"},
      {"concat null", Op::Concat, Value::null(), s("a"), "Null"},
      {"concat numbers", Op::Concat, i(1), i(2), "String(\"12\")"},
      {"concat float", Op::Concat, s("v"), f(2.5), "String(\"v2.5\")"},
      {"list and item", Op::Add, Value::list({i(1), i(2)}), i(3),
       "List([Int64(1), Int64(2), Int64(3)])"},
      {"item and list", Op::Add, i(0), Value::list({i(1)}), "List([Int64(0), Int64(1)])"},
      {"lists", Op::Add, Value::list({i(1)}), Value::list({i(2), i(3)}),
       "List([Int64(1), Int64(2), Int64(3)])"},
      {"list and null", Op::Add, Value::list({i(1)}), Value::null(), "List([Int64(1), Null])"},
      {"null and list", Op::Add, Value::null(), Value::list({i(1)}), "List([Null, Int64(1)])"},
  });
}

// A reduce that doubles a text or a list with + would otherwise run the process out of memory
// within about thirty steps; the sum that would pass 256 MiB is refused instead.
TEST(Operators, RefuseAConcatenationAboveTheCollectionLimit) {
  // One byte above half the limit: two copies make 2 * 134217729 = 268435458 bytes, two more than
  // the 268435456 of 256 MiB.
  const Value half_text = Value::string(std::string((std::size_t{1} << 27) + 1, 'x'));
  EXPECT_EQ(outcome(apply_binary_operator(Op::Add, half_text, half_text)),
            "error: String concatenation would materialize 268435458 bytes, exceeding the 256 "
            "MiB collection safety limit");
  // Concat has to refuse the same operands with the same text, so neither operator is a way round
  // the limit.
  EXPECT_EQ(outcome(apply_binary_operator(Op::Concat, half_text, half_text)),
            "error: String concatenation would materialize 268435458 bytes, exceeding the 256 "
            "MiB collection safety limit");
  // The same large operand is accepted when the sum stays low: the text plus the one digit "7" is
  // 134217730 bytes. This shows that the sum is measured and not the operand alone.
  const auto joined = apply_binary_operator(Op::Add, half_text, i(7));
  // An ASSERT, since the next line dereferences the result.
  ASSERT_TRUE(joined.has_value()) << joined.error();
  EXPECT_EQ(joined->as_string().size(), (std::size_t{1} << 27) + 2);
  // The list limit counts 32 bytes an item: 2 * 4194305 = 8388610 items make 268435520 bytes, 64
  // above the limit. The items are default values, so the size comes from the slots and not from
  // their contents.
  const Value half_list = Value::list(std::vector<Value>((std::size_t{1} << 22) + 1));
  EXPECT_EQ(outcome(apply_binary_operator(Op::Add, half_list, half_list)),
            "error: List concatenation would materialize 8388610 items (268435520 bytes), "
            "exceeding the 256 MiB collection safety limit");
  // Adding one item gives 4194306 items, about half the limit, so the long list itself is no
  // reason to refuse.
  const auto within = apply_binary_operator(Op::Add, half_list, i(1));
  ASSERT_TRUE(within.has_value()) << within.error();
  EXPECT_EQ(within->as_list().size(), (std::size_t{1} << 22) + 2);
}

// A duration's month moves a date by thirty days and not to the same day of the next month:
// January 31 plus 30 days in the leap year 2024 is March 1. Two dates differ in days, two
// timestamps in seconds alone, so 24.5 hours come back as 88200 seconds and no day. A shift that
// leaves the supported range gives Null, whereas a difference of dates too large for 32-bit days
// is an error. Wanted values go through debug_string too, so the rows do not fix its format.
TEST(Operators, ShiftDatesAndTimestamps) {
  run({
      {"a month is thirty days", Op::Add, date(2024, 1, 31), dur(1, 0, 0),
       debug_string(date(2024, 3, 1))},
      {"seconds do not move a date", Op::Add, date(2024, 3, 15), dur(0, 0, 25 * 3600),
       debug_string(date(2024, 3, 15))},
      {"days", Op::Add, i(2), date(2024, 2, 28), debug_string(date(2024, 3, 1))},
      {"timestamp and hours", Op::Add, stamp(2024, 3, 15, 23, 0, 0), dur(0, 0, 7200),
       debug_string(stamp(2024, 3, 16, 1, 0, 0))},
      {"duration and timestamp", Op::Add, dur(0, 1, 0), stamp(2024, 3, 15, 23, 0, 0),
       debug_string(stamp(2024, 3, 16, 23, 0, 0))},
      {"timestamp minus seconds", Op::Subtract, stamp(2024, 3, 15, 0, 0, 30), dur(0, 0, 60),
       debug_string(stamp(2024, 3, 14, 23, 59, 30))},
      {"timestamp minus days", Op::Subtract, stamp(2024, 3, 1, 8, 0, 0), i(1),
       debug_string(stamp(2024, 2, 29, 8, 0, 0))},
      {"date minus date", Op::Subtract, date(2024, 3, 15), date(2024, 3, 1),
       debug_string(dur(0, 14, 0))},
      {"timestamp minus timestamp", Op::Subtract, stamp(2024, 3, 15, 10, 0, 0),
       stamp(2024, 3, 14, 9, 30, 0), debug_string(dur(0, 0, 88200))},
      {"date minus timestamp", Op::Subtract, date(2024, 3, 15), stamp(2024, 3, 14, 9, 30, 0),
       "Null"},
      {"date minus duration", Op::Subtract, date(2024, 3, 1), dur(0, 1, 0),
       debug_string(date(2024, 2, 29))},
      {"date beyond the range", Op::Add, date(262143, 12, 31), i(1), "Null"},
      {"day count beyond seconds", Op::Add, date(2024, 1, 1), i(kMax / 1000), "Null"},
      {"subtracting the smallest integer", Op::Subtract, date(2024, 1, 1), i(kMin), "Null"},
      {"date difference beyond the day range", Op::Subtract,
       Value::date_time(Date{std::numeric_limits<std::int32_t>::min()}),
       Value::date_time(Date{std::numeric_limits<std::int32_t>::max()}),
       "error: Date difference exceeds the supported Duration day range"},
  });
}

// Months and days are 32-bit and seconds 64-bit, and each is checked by itself with no carry into
// the next. In the months sum both months and days overflow, and the message names the month, so
// the months are reported first. For products, 2000000000 * 2 is 4000000000, above the 32-bit
// maximum of 2147483647. A float factor gives Null, even 1.5 on a whole day.
TEST(Operators, CheckDurationComponents) {
  // The 32-bit minimum is written below as -kMaxI32 - 1, which reaches it without overflowing on
  // the way.
  constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
  run({
      {"sum", Op::Add, dur(1, 2, 3), dur(4, 5, 6), debug_string(dur(5, 7, 9))},
      {"months sum", Op::Add, dur(kMaxI32, kMaxI32, 0), dur(1, 1, 0),
       "error: Duration month component overflow during addition"},
      {"days sum", Op::Add, dur(0, kMaxI32, 0), dur(0, 1, 0),
       "error: Duration day component overflow during addition"},
      {"seconds sum", Op::Add, dur(0, 0, kMax), dur(0, 0, 1),
       "error: Duration second component overflow during addition"},
      {"months difference", Op::Subtract, dur(-kMaxI32 - 1, 0, 0), dur(1, 0, 0),
       "error: Duration month component overflow during subtraction"},
      {"days difference", Op::Subtract, dur(0, -kMaxI32 - 1, 0), dur(0, 1, 0),
       "error: Duration day component overflow during subtraction"},
      {"seconds difference", Op::Subtract, dur(0, 0, kMin), dur(0, 0, 1),
       "error: Duration second component overflow during subtraction"},
      {"scaled", Op::Multiply, dur(0, 1, 0), i(3), debug_string(dur(0, 3, 0))},
      {"scaled on the left", Op::Multiply, i(-2), dur(1, 1, 1), debug_string(dur(-2, -2, -2))},
      {"scaled by a float", Op::Multiply, dur(0, 1, 0), f(1.5), "Null"},
      {"months product", Op::Multiply, dur(2000000000, 0, 0), i(2),
       "error: Duration month component overflow during multiplication"},
      {"days product", Op::Multiply, dur(0, 2000000000, 0), i(2),
       "error: Duration day component overflow during multiplication"},
      {"seconds product", Op::Multiply, dur(0, 0, kMax), i(2),
       "error: Duration second component overflow during multiplication"},
  });
}

std::strong_ordering by_value(const Value& a, const Value& b) { return value_cmp(a, b); }

// Orders lists by their first item only, so that lists with different tails are equal.
std::strong_ordering by_first_item(const Value& a, const Value& b) {
  // front() needs an item, so both lists must be non-empty.
  return value_cmp(a.as_list().front(), b.as_list().front());
}

// The update takes the held value, a candidate, the ordering that counts as better and a
// comparator. With nothing held the candidate wins; otherwise it must be strictly better, so a tie
// leaves the first value in place.
TEST(AggregateExtremumUpdate, TakesOnlyAStrictlyBetterCandidate) {
  const auto less = std::strong_ordering::less;
  EXPECT_EQ(debug_string(aggregate_extremum_update(std::nullopt, i(9), less, by_value)),
            "Int64(9)");
  // Under by_first_item both lists compare equal at 5, yet their tails differ, so the printed tail
  // reveals which one was kept. With plain integers a tie could not be told from a replacement.
  EXPECT_EQ(
      debug_string(aggregate_extremum_update(
          Value::list({i(5), s("held")}), Value::list({i(5), s("offered")}), less, by_first_item)),
      "List([Int64(5), String(\"held\")])");
  EXPECT_EQ(debug_string(aggregate_extremum_update(i(5), i(3), less, by_value)), "Int64(3)");
  EXPECT_EQ(debug_string(aggregate_extremum_update(i(5), i(7), less, by_value)), "Int64(5)");
  // Passing greater turns the same function into a maximum: 7 replaces 5 here, while with less it
  // did not.
  EXPECT_EQ(
      debug_string(aggregate_extremum_update(i(5), i(7), std::strong_ordering::greater, by_value)),
      "Int64(7)");
}

}  // namespace
}  // namespace operators_tests
}  // namespace tarnel::engine::cypher
