/*
 * Exercises the budget a capture spends while it copies values: a value count, a byte count and a
 * size estimate, held in one CaptureBudget that the charge, check and copy calls update. Several
 * tests set a counter just short of its limit and compare the call that still fits with the next
 * one. Refusals are compared by their full text, so a changed message fails here just as a changed
 * limit does.
 */
#include "visual-core/output/capture_budget.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace capture_budget_tests {
namespace {

using engine::Value;

CaptureBudget fresh_budget() {
  CaptureBudget budget;
  // Tests that need a passed deadline or a cancel flag overwrite parts of this stop afterwards.
  budget.stop = capture_stop_from_now(std::nullopt);
  return budget;
}

// Folds success and failure into one string, so a mismatch prints the actual refusal text.
std::string outcome(const std::expected<void, std::string>& result) {
  return result ? "ok" : result.error();
}

TEST(CaptureBudget, ChargesCountValuesBytesAndTheEstimate) {
  CaptureBudget budget = fresh_budget();
  EXPECT_EQ(budget.estimate, 65'536u);
  ASSERT_TRUE(capture_charge(budget, 128, 512));
  // A text costs one value and its length plus 64 bytes: 10 characters add 74.
  ASSERT_TRUE(capture_charge_text(budget, 10));
  EXPECT_EQ(budget.values, 2u);
  EXPECT_EQ(budget.bytes, 128u + 74u);
  EXPECT_EQ(budget.estimate, 65'536u + 512u + 424u);
  // A string value: the value's own charge, then its text.
  ASSERT_TRUE(capture_check_value(budget, Value::string("abc"), 0));
  // A string is charged twice, 64 bytes as a value and 3 + 64 as its text, so the count goes from
  // two to four.
  EXPECT_EQ(budget.values, 4u);
  EXPECT_EQ(budget.bytes, 202u + 64u + 67u);
}

TEST(CaptureBudget, TheMillionthChargePassesAndTheNextFails) {
  CaptureBudget budget = fresh_budget();
  budget.values = kCaptureValueLimit - 1;
  // With zero bytes and zero estimate, only the value count can cause a refusal. This call takes
  // the last free value.
  EXPECT_EQ(outcome(capture_charge(budget, 0, 0)), "ok");
  EXPECT_EQ(outcome(capture_charge(budget, 0, 0)),
            "output properties exceed the 8 MiB or one-million-value capture limit");
}

TEST(CaptureBudget, ChargesSaturateAndPassTheByteLimit) {
  CaptureBudget budget = fresh_budget();
  budget.estimate = std::numeric_limits<std::uint64_t>::max() - 1;
  // max - 1 plus 10 would wrap round to 8 in unsigned arithmetic, so the sum has to stop at the
  // maximum. The same call fills the byte limit exactly, which is still allowed.
  EXPECT_EQ(outcome(capture_charge(budget, kCaptureByteLimit, 10)), "ok");
  EXPECT_EQ(budget.estimate, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(outcome(capture_charge(budget, 1, 0)),
            "output properties exceed the 8 MiB or one-million-value capture limit");
}

TEST(CaptureBudget, APassedDeadlineStopsEveryCharge) {
  CaptureBudget budget = fresh_budget();
  // A deadline equal to the current time must already count as passed, because the clock may not
  // have moved on when the charge reads it.
  budget.stop.deadline = CaptureClock::now();
  EXPECT_EQ(outcome(capture_charge(budget, 1, 1)),
            "output capture exceeded its 10 second work deadline");
  EXPECT_EQ(budget.values, 0u);
  EXPECT_EQ(outcome(capture_deadline_check(capture_stop_from_now(std::nullopt))), "ok");
}

TEST(CaptureBudget, TheStopFlagStopsEveryChargeAfterTheDeadline) {
  struct Case {
    std::string name;
    bool passed;
    bool cancelled;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"neither", false, false, "ok"},
      {"stop flag", false, true, "Query cancelled"},
      {"deadline", true, false, "output capture exceeded its 10 second work deadline"},
      {"both: the deadline's text", true, true,
       "output capture exceeded its 10 second work deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureBudget budget = fresh_budget();
    const engine::CancelFlag stop;
    if (c.cancelled) stop.cancel();
    // The flag is assigned after cancel() and must still read as cancelled through the budget's
    // copy.
    budget.stop.stop = stop;
    if (c.passed) budget.stop.deadline = CaptureClock::now();
    EXPECT_EQ(outcome(capture_deadline_check(budget.stop)), c.expected);
    EXPECT_EQ(outcome(capture_charge(budget, 1, 1)), c.expected);
    // A refused charge counts nothing, so the value count stays at zero.
    EXPECT_EQ(budget.values, c.expected == "ok" ? 1u : 0u);
  }
}

TEST(CaptureBudget, ValuesOutputsCannotCarryAreRefused) {
  engine::PropMap map = engine::prop_map_from_pairs({{"k", Value::int64(1)}});
  // Scalars inside lists go through the same check as top-level ones: the last case hides a
  // negative infinity in a list. A point reports a coordinate instead of a number.
  const struct {
    const char* name;
    Value value;
    std::string expected;
  } cases[] = {
      {"an integer", Value::int64(1), "ok"},
      {"a map", Value::map(map), "ok"},
      {"a list", Value::list({Value::string("x"), Value::boolean(true)}), "ok"},
      {"a point with a NaN", Value::point(std::numeric_limits<double>::quiet_NaN(), 1),
       "output contains a non-finite coordinate"},
      {"a node reference", Value::node_ref(3),
       "graph-valued properties cannot be exported as source attributes"},
      {"a nested NaN", Value::list({Value::float64(-std::numeric_limits<double>::infinity())}),
       "output contains a non-finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureBudget budget = fresh_budget();
    EXPECT_EQ(outcome(capture_check_value(budget, c.value, 0)), c.expected);
  }
}

TEST(CaptureBudget, ListsAndMapsLongerThanTheValuesLeftAreRefusedWhole) {
  CaptureBudget budget = fresh_budget();
  budget.values = kCaptureValueLimit - 3;
  // The list's own charge leaves two values.
  EXPECT_EQ(outcome(capture_check_value(budget, Value::list({Value::null(), Value::null()}), 0)),
            "ok");
  // The call above used up the remaining values, so the count is set back. Three elements now meet
  // the two values left after the list's own charge.
  budget.values = kCaptureValueLimit - 3;
  EXPECT_EQ(outcome(capture_check_value(
                budget, Value::list({Value::null(), Value::null(), Value::null()}), 0)),
            "output list exceeds remaining value budget");
  // The map itself takes the last value, which leaves none for its single entry.
  budget.values = kCaptureValueLimit - 1;
  EXPECT_EQ(outcome(capture_check_value(
                budget, Value::map(engine::prop_map_from_pairs({{"k", Value::null()}})), 0)),
            "output map exceeds remaining value budget");
}

TEST(CaptureBudget, NestingPast32LevelsIsRefused) {
  Value value = Value::int64(1);
  for (int i = 0; i < 32; ++i) value = Value::list({value});
  CaptureBudget budget = fresh_budget();
  EXPECT_EQ(outcome(capture_check_value(budget, value, 0)), "ok");
  // The 32 lists put the number at depth 32, the deepest allowed; one more list puts it at 33.
  EXPECT_EQ(outcome(capture_check_value(budget, Value::list({value}), 0)),
            "output property nesting exceeds 32 levels");
  // The limit applies to the depth passed in, so even a plain number is refused at 33.
  EXPECT_EQ(outcome(capture_check_value(budget, Value::int64(1), 33)),
            "output property nesting exceeds 32 levels");
}

TEST(CaptureBudget, CopiesAreTheValuesAndTexts) {
  CaptureBudget budget = fresh_budget();
  auto text = capture_copy_text(budget, "name");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "name");
  auto value = capture_copy_value(budget, Value::string("v"));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->as_string(), "v");
  // One charge for the copied text, two for the string value and its text.
  EXPECT_EQ(budget.values, 3u);
}

}  // namespace
}  // namespace capture_budget_tests
}  // namespace tarnel::visual
