/*
 * Checks the limits on a filter list and the exact sentence reported when one is broken. Small
 * builders make filters that are valid except for the part under test, and one table pairs each
 * list with its expected message. Limits are tested on both sides where the edge matters, for
 * example 32 filters accepted and 33 refused.
 */
#include "visual-core/subset/subset_validate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace subset_validate_tests {
namespace {

// Taking the Type predicate directly lets a call pass {} for an empty type list, which is valid,
// so only the id or the number of filters is being tested.
SubsetFilter filter_of(std::string id, SubsetPredicate::Type predicate) {
  return {std::move(id), true, {std::move(predicate)}};
}
// An empty max leaves the range open above, so the lower bound is checked on its own.
SubsetFilter range(TypedValue min, std::optional<TypedValue> max) {
  return {"r",
          true,
          {SubsetPredicate::NumericRange{FieldRef::property("age"), std::move(min), std::move(max),
                                         false, false}}};
}
SubsetFilter category(std::vector<TypedValue> values) {
  return {"c", true, {SubsetPredicate::Category{FieldRef::property("k"), std::move(values)}}};
}

TEST(SubsetValidate, RefusesEachBrokenLimitWithItsSentence) {
  std::vector<SubsetFilter> thirty_three;
  // Ids "0" to "32" are distinct, so the 33 filters break the count limit and not the rule on
  // unique ids.
  for (int i = 0; i < 33; ++i) thirty_three.push_back(filter_of(std::to_string(i), {}));
  std::vector<SubsetFilter> thirty_two(thirty_three.begin(), thirty_three.end() - 1);
  // The names are all the same text, which shows that the limit counts entries and not distinct
  // names.
  std::vector<std::string> names_257(257, "T");
  std::vector<std::string> names_256(256, "n");
  // Puts the list at both limits at once, 256 names with one of them 256 bytes long, and it must
  // still be accepted.
  names_256.back() = std::string(256, 'n');
  std::vector<TypedValue> values_129(129, TypedValue::boolean(true));
  std::vector<TypedValue> values_128(128, TypedValue::boolean(true));
  // Sixteen filters of 256 names of 16 bytes each come to about 70 KB of JSON.
  std::vector<SubsetFilter> large;
  // The ids, name counts and name lengths are each within their limits, so only the total size can
  // refuse this list. The names alone are 16 * 256 * 14 = 57,344 bytes; two quotes and a comma per
  // name bring that to about 69,632, above 65,536.
  for (int i = 0; i < 16; ++i) {
    large.push_back(
        filter_of(std::to_string(i), {std::vector<std::string>(256, std::string(14, 'x'))}));
  }

  struct Case {
    std::string name;
    std::vector<SubsetFilter> filters;
    std::string expected;  // empty: accepted
  };
  // Bounds of different kinds are compared by numeric value: float 4.5 above int64 4 is refused,
  // while int64 5 with float 5.0 is an accepted one-point range. In the last case both filters are
  // broken, and the message belongs to the earlier one.
  const std::vector<Case> cases = {
      {"no filters", {}, ""},
      {"33 filters", thirty_three, "at most 32 predicates are allowed"},
      {"32 filters", thirty_two, ""},
      {"repeated id",
       {filter_of("a", {}), filter_of("a", {})},
       "predicate ids must be unique and contain 1–128 bytes"},
      {"empty id", {filter_of("", {})}, "predicate ids must be unique and contain 1–128 bytes"},
      {"129-byte id",
       {filter_of(std::string(129, 'i'), {})},
       "predicate ids must be unique and contain 1–128 bytes"},
      {"128-byte id", {filter_of(std::string(128, 'i'), {})}, ""},
      {"257 type names", {filter_of("t", {names_257})}, "type selections exceed their limit"},
      {"256 names, one of 256 bytes", {filter_of("t", {names_256})}, ""},
      {"257-byte relation name",
       {{"r", true, {SubsetPredicate::Relation{{std::string(257, 'r')}}}}},
       "type selections exceed their limit"},
      {"empty field name",
       {{"m", true, {SubsetPredicate::Missing{FieldRef::property(""), true, true}}}},
       "field names must contain 1–256 bytes"},
      {"257-byte column",
       {{"m", true, {SubsetPredicate::Missing{FieldRef::derived("c", std::string(257, 'c'))}}}},
       "field names must contain 1–256 bytes"},
      {"empty calculation id",
       {{"m", true, {SubsetPredicate::Missing{FieldRef::derived("", "c")}}}},
       "field names must contain 1–256 bytes"},
      {"null category value",
       {category({TypedValue::int64("1"), TypedValue::null()})},
       "category predicates accept at most 128 non-null scalar values"},
      {"list category value",
       {category({TypedValue::list({})})},
       "category predicates accept at most 128 non-null scalar values"},
      {"129 category values",
       {category(values_129)},
       "category predicates accept at most 128 non-null scalar values"},
      {"128 category values", {category(values_128)}, ""},
      {"exponent int64 bound",
       {range(TypedValue::int64("1e3"), std::nullopt)},
       "numeric bounds must be finite numbers or exact integer strings"},
      {"string max",
       {range(TypedValue::int64("1"), TypedValue::string("2"))},
       "numeric bounds must be finite numbers or exact integer strings"},
      {"nan bound",
       {range(TypedValue::float64(std::nan("")), std::nullopt)},
       "numeric bounds must be finite numbers or exact integer strings"},
      {"min above max",
       {range(TypedValue::int64("5"), TypedValue::int64("4"))},
       "numeric minimum exceeds maximum"},
      {"float min above int max",
       {range(TypedValue::float64(4.5), TypedValue::int64("4"))},
       "numeric minimum exceeds maximum"},
      {"equal bounds", {range(TypedValue::int64("5"), TypedValue::float64(5.0))}, ""},
      {"list over 65,536 bytes", large, "serialized value exceeds its 65536 byte limit"},
      {"the first failure wins",
       {filter_of("", {}), filter_of("t", {names_257})},
       "predicate ids must be unique and contain 1–128 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = subset_validate_filters(c.filters);
    if (c.expected.empty()) {
      // The error is read only when the expectation fails, since the streamed message is not
      // evaluated on success.
      EXPECT_TRUE(checked.has_value()) << core_error_display(checked.error());
    } else {
      ASSERT_FALSE(checked.has_value());
      // All the refusals in the table share the Request kind; only the sentence tells them apart.
      EXPECT_EQ(checked.error().kind(), CoreErrorKind::Request);
      EXPECT_EQ(core_error_display(checked.error()), c.expected);
    }
  }
}

}  // namespace
}  // namespace subset_validate_tests
}  // namespace tarnel::visual
