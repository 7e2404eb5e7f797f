/*
 * Checks how a colour or size channel given in two forms, a plain name and a field reference, is
 * reduced to one AppearanceRequest. The inputs tell absent, explicit null and a value apart, and
 * the constants and helpers at the top build those states for both forms. One test runs a table of
 * pairs that agree or clash; the other follows the accepted values into the result.
 */
#include "visual-core/appearance/appearance_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::visual {
namespace appearance_input_tests {
namespace {

const ChannelNameInput kAbsentName;
// Holds an empty optional, so the input was given, as null. The default-constructed kAbsentName
// was not given at all, and the difference matters: null beside a property is refused, while
// absent beside a field is accepted.
const ChannelNameInput kNullName{std::optional<std::string>{}};
ChannelNameInput name(std::string text) { return ChannelNameInput{std::move(text)}; }
const ChannelFieldInput kAbsentField;
const ChannelFieldInput kNullField{std::optional<FieldRef>{}};
ChannelFieldInput field(FieldRef ref) { return ChannelFieldInput{std::move(ref)}; }

TEST(AppearanceInput, AcceptsAgreeingPairsAndRefusesContradictions) {
  struct Case {
    std::string name;
    AppearanceInput input;
    bool accepted;
  };
  // A row lists colour name, size name, colour field, size field. A name agrees with a property
  // reference of exactly the same text, so "weight" clashes with "Weight" and also with the
  // derived column ("calc", "weight").
  const std::vector<Case> cases = {
      {"name alone", {name("weight"), kAbsentName, kAbsentField, kAbsentField}, true},
      {"name with its property",
       {name("weight"), kAbsentName, field(FieldRef::property("weight")), kAbsentField},
       true},
      {"name with another case",
       {name("weight"), kAbsentName, field(FieldRef::property("Weight")), kAbsentField},
       false},
      {"name with null field", {name("weight"), kAbsentName, kNullField, kAbsentField}, false},
      {"name with a derived field",
       {name("weight"), kAbsentName, field(FieldRef::derived("calc", "weight")), kAbsentField},
       false},
      {"null name with a derived field",
       {kNullName, kAbsentName, field(FieldRef::derived("c", "in")), kAbsentField},
       false},
      {"null name with a property",
       {kNullName, kAbsentName, field(FieldRef::property("weight")), kAbsentField},
       false},
      {"null with null", {kNullName, kAbsentName, kNullField, kAbsentField}, true},
      {"field alone",
       {kAbsentName, kAbsentName, field(FieldRef::derived("c", "in")), kAbsentField},
       true},
      {"good colour, contradictory size",
       {name("a"), name("b"), field(FieldRef::property("a")), field(FieldRef::property("c"))},
       false},
      {"all absent", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = appearance_input_canonicalize(c.input);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error();
      // Acceptance leaves the field half as it came: for a lone name the field stays absent and is
      // not filled in from the name.
      EXPECT_EQ(result->color_field, c.input.color_field);
      EXPECT_EQ(result->size_field, c.input.size_field);
    } else {
      // One clashing channel refuses the whole input, as in the row where colour agrees on "a" but
      // size pairs "b" with "c".
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "legacy and canonical appearance fields contradict each other");
    }
  }
}

TEST(AppearanceInput, FoldsLegacyNames) {
  const auto kept =
      appearance_input_canonicalize({name("weight"), kNullName, kAbsentField, kNullField});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->color_by, std::optional<std::string>("weight"));
  // A null name folds to an empty optional, while the null field beside it stays an explicit null.
  EXPECT_EQ(kept->size_by, std::nullopt);
  EXPECT_EQ(kept->color_field, kAbsentField);
  EXPECT_EQ(kept->size_field, kNullField);

  const auto cleared =
      appearance_input_canonicalize({kNullName, kAbsentName, kNullField, kAbsentField});
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->color_by, std::nullopt);
  EXPECT_EQ(cleared->color_field, kNullField);
  EXPECT_EQ(appearance_input_canonicalize({}).value(), AppearanceRequest{});
}

}  // namespace
}  // namespace appearance_input_tests
}  // namespace tarnel::visual
