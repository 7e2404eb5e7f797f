/*
 * Checks how appearance requests are read when a channel can be named in two ways, by a plain
 * property name or by a field reference. The body is decoded first into a record that keeps
 * absent, null and given values apart; then the two forms of each channel are compared and folded
 * into the final input. The tests cover the whole request, the record before the comparison, and
 * the small readers for references and key names.
 */
#include "visual-cli/request/appearance_input_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/base/json/content_source.h"
#include "engine/base/json/reader.h"
#include "visual-cli/ws/ws_request.h"

namespace tarnel::server {
namespace appearance_input_reader_tests {
namespace {

namespace json = engine::json;
using visual::AppearanceInput;
using visual::ChannelFieldInput;
using visual::ChannelNameInput;
using visual::FieldRef;

// An input built with no value stands for a key that was not sent.
const ChannelNameInput kAbsentName;
const ChannelFieldInput kAbsentField;
// Stands for a key sent as null: the outer layer is set and holds an empty optional. It must not
// compare equal to kAbsentField, or the rows for null references would prove nothing.
const ChannelFieldInput kNullField{std::optional<FieldRef>()};
// The inner optional is spelled out so that the value clearly fills both layers: the key was sent,
// and it was not null.
ChannelNameInput name(std::string n) { return ChannelNameInput(std::optional<std::string>(n)); }
ChannelFieldInput field(FieldRef f) { return ChannelFieldInput(std::optional<FieldRef>(f)); }

constexpr std::string_view kContradiction =
    "legacy and canonical appearance fields contradict each other";

TEST(AppearanceInputReader, ChecksAndFoldsTheBody) {
  struct Case {
    std::string name;
    std::string frame;
    // Holds the decoded input for a success or the exact error text for a refusal; the loop below
    // chooses its checks by which of the two is held.
    std::variant<AppearanceInput, std::string> expected;
  };
  const FieldRef age = FieldRef::property("age");
  // The inputs are listed as colour name, size name, colour reference, size reference. When both
  // forms of a channel are sent they must agree: the name age matches the property age, but not
  // the property year, a derived column or a null. A null name is folded to absent, while a null
  // reference stays a held none, so null with null gives kNullField beside an absent name. In the
  // last row the wrong type of size_by is reported although the colour pair before it contradicts,
  // so values are read before pairs are compared.
  const Case cases[] = {
      {"no keys: every field absent", R"({"type":"appearance"})", AppearanceInput{}},
      {"agreeing colour pair",
       R"({"type":"appearance","color_by":"age","color_field":{"kind":"property","name":"age"}})",
       AppearanceInput{name("age"), kAbsentName, field(age), kAbsentField}},
      {"reference before name",
       R"({"type":"appearance","size_field":["property","age"],"size_by":"age"})",
       AppearanceInput{kAbsentName, name("age"), kAbsentField, field(age)}},
      {"another property",
       R"({"type":"appearance","color_by":"age","color_field":{"kind":"property","name":"year"}})",
       std::string(kContradiction)},
      {"a derived reference",
       R"({"type":"appearance","color_by":"age","color_field":{"kind":"derived","calculation_id":"c","column":"age"}})",
       std::string(kContradiction)},
      {"a null reference beside a name",
       R"({"type":"appearance","color_by":"age","color_field":null})", std::string(kContradiction)},
      {"a null name beside a reference",
       R"({"type":"appearance","color_by":null,"color_field":["property","age"]})",
       std::string(kContradiction)},
      {"null with null: the field stays a held none",
       R"({"type":"appearance","color_by":null,"color_field":null})",
       AppearanceInput{kAbsentName, kAbsentName, kNullField, kAbsentField}},
      {"a name alone", R"({"type":"appearance","color_by":"age"})",
       AppearanceInput{name("age"), kAbsentName, kAbsentField, kAbsentField}},
      {"a reference alone", R"({"type":"appearance","color_field":{"kind":"property","name":"x"}})",
       AppearanceInput{kAbsentName, kAbsentName, field(FieldRef::property("x")), kAbsentField}},
      {"a null size name alone folds to none", R"({"type":"appearance","size_by":null})",
       AppearanceInput{}},
      {"colour agrees, size contradicts: refused as a whole",
       R"({"type":"appearance","color_by":"a","color_field":["property","a"],"size_by":"b","size_field":null})",
       std::string(kContradiction)},
      {"a name not a string", R"({"type":"appearance","color_by":5})",
       "invalid type: integer `5`, expected a string"},
      {"a reference with an extra key",
       R"({"type":"appearance","size_field":{"kind":"property","name":"a","label":"A"}})",
       "unknown field `label`, expected `name`"},
      {"a key twice", R"({"type":"appearance","size_by":null,"size_by":null})",
       "duplicate field `size_by`"},
      {"a value error beats the check",
       R"({"type":"appearance","color_by":"a","color_field":null,"size_by":1})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.frame);
    ASSERT_TRUE(content.has_value());
    // The entries are moved out of the parsed content, which is local to this pass and not used
    // again.
    auto decoded = deserialize_ws_request(std::move(content->entries()));
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().text(), *message);
    } else {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
      // as() gives null when the request is of another type, so this has to hold before the next
      // line dereferences it.
      ASSERT_NE(decoded->as<AppearanceInput>(), nullptr);
      EXPECT_EQ(*decoded->as<AppearanceInput>(), std::get<AppearanceInput>(c.expected));
    }
  }
}

// Decodes the record alone, without the comparison. Here a null name is still a held none, whereas
// the full request folds it to absent; the unknown key x is skipped.
TEST(AppearanceInputReader, RecordKeepsThreeStatesBeforeTheCheck) {
  auto content = json::parse_content(R"({"color_by":null,"size_field":null,"x":1})");
  ASSERT_TRUE(content.has_value());
  json::ContentSource source(*content, json::InputKind::Content);
  auto sent = appearance_input_record().decode(source);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, (AppearanceInput{ChannelNameInput(std::optional<std::string>()), kAbsentName,
                                    kAbsentField, kNullField}));
}

TEST(AppearanceInputReader, OptionalReferenceAndKeys) {
  auto null = json::parse_content("null");
  ASSERT_TRUE(null.has_value());
  // JSON null is a successful read of no reference, not an error; a bare string is refused further
  // down.
  EXPECT_EQ(deserialize_optional_field_ref_from_content(*null).value(), std::nullopt);
  auto ref = json::parse_content(R"({"kind":"derived","calculation_id":"c","column":"v"})");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(deserialize_optional_field_ref_from_content(*ref).value(), FieldRef::derived("c", "v"));
  auto bad = json::parse_content(R"("age")");
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(deserialize_optional_field_ref_from_content(*bad).error().text(),
            "invalid type: string \"age\", expected internally tagged enum FieldRef");

  // Keys are numbered in the order of the input's fields: color_by 0, size_by 1, color_field 2,
  // size_field 3. Any other name, such as the spelling colour_by, gives 4 instead of an error,
  // which lets the record skip unknown keys.
  EXPECT_EQ(visit_appearance_input_field_bytes("color_by"), 0u);
  EXPECT_EQ(visit_appearance_input_field_bytes("size_field"), 3u);
  EXPECT_EQ(visit_appearance_input_field_bytes("colour_by"), 4u);
  EXPECT_EQ(appearance_input_field_from_content(json::Content("size_by")), 1u);
  EXPECT_EQ(appearance_input_field_from_content(json::Content("color_field")), 2u);
}

}  // namespace
}  // namespace appearance_input_reader_tests
}  // namespace tarnel::server
