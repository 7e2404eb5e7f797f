/*
 * Checks the readers that turn JSON into field references and field path steps, both of them
 * unions tagged by `kind`. The same text can go in through buffered content or through a value
 * tree, and the two do not agree on everything, so the main table names the inputs for each row.
 * Further tests call the inner layers directly: the optional wrapper, the per-variant readers that
 * run once the tag is taken off, and the functions that map a name to its position. Refusals are
 * compared by their full text.
 */
#include "visual-cli/mcp/field_arg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace field_arg_tests {
namespace {

namespace json = engine::json;
using visual::FieldPathSegment;
using visual::FieldRef;

FieldArg property(std::string name) { return FieldArg{FieldRef::Property{std::move(name)}}; }
FieldArg derived(std::string id, std::string column) {
  return FieldArg{FieldRef::Derived{std::move(id), std::move(column)}};
}

// The two parsed forms a text can be read from. They differ in strictness: content takes an
// integer as the variant tag, a value tree takes only the name.
enum class Input { Content, Tree };

// Parses the text in the chosen form and runs the reader that belongs to it. A parse failure is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; value_or
// then supplies an empty document so that the call can still finish.
json::DecodeResult<FieldArg> read_as(Input input, const std::string& text) {
  if (input == Input::Content) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.has_value()) << text;
    return deserialize_field_arg_from_content(content.value_or(json::Content()));
  }
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  return deserialize_field_arg_from_value(tree.value_or(json::Value()));
}

TEST(FieldArg, ReadsAndRefusesFromContentAndValueTrees) {
  struct Case {
    std::string name;
    std::string text;
    // The forms this row runs on. A row whose outcome depends on the form lists just one of them.
    std::vector<Input> inputs;
    std::optional<FieldArg> expected;
    std::string message;
  };
  const std::vector<Input> both = {Input::Content, Input::Tree};
  // In array form the tag is not counted in the reported length: `["property"]` leaves 0 elements
  // where 1 is needed, and `["derived","c"]` leaves 1 where 2 are needed. The tag 1 picks derived
  // in content, as the second variant, but is refused in a tree, which is why that text appears
  // twice with different outcomes.
  const Case cases[] = {
      {"property", R"({"kind":"property","name":"age"})", both, property("age"), ""},
      {"unknown key skipped", R"({"kind":"property","name":"age","label":"Age"})", both,
       property("age"), ""},
      {"unknown key of derived skipped, whatever its value",
       R"({"kind":"derived","note":{"a":[1]},"calculation_id":"c1","column":"v"})", both,
       derived("c1", "v"), ""},
      {"array form", R"(["derived","c1","v"])", both, derived("c1", "v"), ""},
      {"index tag in content",
       R"({"kind":1,"calculation_id":"c1","column":"v"})",
       {Input::Content},
       derived("c1", "v"),
       ""},
      {"index tag in a tree",
       R"({"kind":1,"calculation_id":"c1","column":"v"})",
       {Input::Tree},
       std::nullopt,
       "invalid type: integer `1`, expected variant identifier"},
      {"not a union", "5", both, std::nullopt,
       "invalid type: integer `5`, expected internally tagged enum FieldArg"},
      {"property array short", R"(["property"])", both, std::nullopt,
       "invalid length 0, expected struct variant FieldArg::Property with 1 element"},
      {"derived array short", R"(["derived","c"])", both, std::nullopt,
       "invalid length 1, expected struct variant FieldArg::Derived with 2 elements"},
      {"unknown kind", R"({"kind":"column"})", both, std::nullopt,
       "unknown variant `column`, expected `property` or `derived`"},
      {"name twice",
       R"({"kind":"property","name":"a","name":"b"})",
       {Input::Content},
       std::nullopt,
       "duplicate field `name`"},
      {"missing name", R"({"kind":"property","label":"x"})", both, std::nullopt,
       "missing field `name`"},
  };
  for (const Case& c : cases) {
    for (Input input : c.inputs) {
      // The form is part of the trace because a row name alone would not tell which of the two
      // readers failed.
      SCOPED_TRACE(c.name + (input == Input::Content ? " / content" : " / value tree"));
      auto field = read_as(input, c.text);
      if (c.expected) {
        // A failed ASSERT ends the whole test, so later rows do not run; it also keeps the
        // dereference below from touching a refused result.
        ASSERT_TRUE(field.has_value()) << field.error().text();
        EXPECT_EQ(*field, *c.expected);
      } else {
        ASSERT_FALSE(field.has_value());
        EXPECT_EQ(field.error().text(), c.message);
      }
    }
  }
}

// Two layers are in play: the outer result says whether the read succeeded, the inner optional
// whether a reference was given. Null is a successful read of an empty optional, while an empty
// array is not taken as absent and fails for want of its tag.
TEST(FieldArg, ReadsAnOptionalReference) {
  auto null = json::parse_content("null");
  ASSERT_TRUE(null.has_value());
  auto absent = deserialize_optional_field_arg_from_content(*null);
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, std::optional<FieldArg>());
  auto given = json::parse_content(R"(["property","age"])");
  ASSERT_TRUE(given.has_value());
  auto present = deserialize_optional_field_arg_from_content(*given);
  ASSERT_TRUE(present.has_value());
  EXPECT_EQ(*present, std::optional<FieldArg>(property("age")));
  auto bad = json::parse_content("[]");
  ASSERT_TRUE(bad.has_value());
  auto refused = deserialize_optional_field_arg_from_content(*bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "missing field `kind`");
}

// The variant readers get what remains after `kind` has been removed, so none of these texts
// carries a tag. Object fields are matched by key, so `column` may come before `calculation_id`,
// and unknown keys are skipped here as well.
TEST(FieldArg, ReadsVariantFieldsFromTheBufferedRest) {
  auto rest = json::parse_content(R"({"name":"age","label":"Age"})");
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(deserialize_field_arg_property_from_content(*rest), property("age"));
  auto pair = json::parse_content(R"({"column":"v","x":1,"calculation_id":"c"})");
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(deserialize_field_arg_derived_from_content(*pair), derived("c", "v"));
  // A bare array holds just the variant's own elements, so `["c"]` counts as length 1, the same
  // refusal that `["derived","c"]` gives through the full reader.
  auto short_rest = json::parse_content(R"(["c"])");
  ASSERT_TRUE(short_rest.has_value());
  auto refused = deserialize_field_arg_derived_from_content(*short_rest);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "invalid length 1, expected struct variant FieldArg::Derived with 2 elements");
}

TEST(FieldPathArg, ReadsStepsFromValueTrees) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<FieldPathArg> expected;
    std::string message;
  };
  // The index rows sit on both sides of the u32 limit: 4294967295 is accepted and 4294967296 is
  // refused as an invalid value. An integer tag is refused, as it is for field references read
  // from a tree.
  const Case cases[] = {
      {"key", R"({"kind":"key","key":"a","note":5})", FieldPathArg{FieldPathSegment::Key{"a"}}, ""},
      {"index", R"(["index",4294967295])", FieldPathArg{FieldPathSegment::Index{4294967295u}}, ""},
      {"index tag refused", R"({"kind":0,"index":1})", std::nullopt,
       "invalid type: integer `0`, expected variant identifier"},
      {"index out of range", R"({"kind":"index","index":4294967296})", std::nullopt,
       "invalid value: integer `4294967296`, expected u32"},
      {"index array short", R"(["index"])", std::nullopt,
       "invalid length 0, expected struct variant FieldPathArg::Index with 1 element"},
      {"key array short", R"(["key"])", std::nullopt,
       "invalid length 0, expected struct variant FieldPathArg::Key with 1 element"},
      {"not a union", "true", std::nullopt,
       "invalid type: boolean `true`, expected internally tagged enum FieldPathArg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = json::parse_value(c.text);
    ASSERT_TRUE(tree.has_value());
    auto step = deserialize_field_path_arg_from_value(*tree);
    if (c.expected) {
      ASSERT_TRUE(step.has_value()) << step.error().text();
      EXPECT_EQ(*step, *c.expected);
    } else {
      ASSERT_FALSE(step.has_value());
      EXPECT_EQ(step.error().text(), c.message);
    }
  }
}

// Names map to positions in declaration order, so "derived" gives 1, the same number content
// accepts as its tag. An unknown field name is no error: "label" gives 2, one past the two real
// fields. An unknown variant name is refused, and matching is case-sensitive.
TEST(FieldArg, MatchesNames) {
  EXPECT_EQ(visit_field_arg_kind_variant("derived"), 1u);
  EXPECT_EQ(visit_field_path_kind_variant("index"), 0u);
  EXPECT_EQ(visit_field_arg_derived_field("calculation_id"), 0u);
  EXPECT_EQ(visit_field_arg_derived_field("column"), 1u);
  EXPECT_EQ(visit_field_arg_derived_field("label"), 2u);
  auto bad = visit_field_arg_kind_variant("Derived");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "unknown variant `Derived`, expected `property` or `derived`");
}

}  // namespace
}  // namespace field_arg_tests
}  // namespace tarnel::server
