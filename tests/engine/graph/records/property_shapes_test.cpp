/*
 * Checks decoding of property shapes, a recursive type whose variants are a scalar, a list of a
 * shape and a map from names to shape and flag pairs. Accepted inputs pass through shape_of, which
 * renders the decoded tree as one line of text, so a nested result can be compared as a string.
 * Refusals compare the message alone. Further tests cover the depth at which nesting is cut off,
 * the index belonging to each scalar name, and the wording across the three input kinds.
 */
#include "engine/graph/records/property_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace property_shapes_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;

// Decodes one shape and returns its rendered text. A failed decode returns "error: " and the
// reason, so a table row that should succeed shows the cause in the mismatch, and the result is
// dereferenced only when it holds a value.
std::string shape_of(std::string_view text) {
  json::TextSource in(text);
  auto shape = decode_property_shape(in);
  if (!shape) return "error: " + shape.error().text();
  return property_shape_text(*shape);
}

TEST(PropertyShape, DecodesTheThreeVariants) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  // A scalar name may be a string or an object with a null value, with the same result. Map
  // entries are rendered in key order: "b" comes first in the input, yet "a" is printed first. A
  // repeated key replaces the whole entry, so "k" ends with both the later shape, Boolean, and the
  // later flag, false.
  const std::vector<Case> cases = {
      {"scalar by string", R"({"Scalar": "Integer"})", "Scalar(Integer)"},
      {"scalar by object", R"({"Scalar": {"Integer": null}})", "Scalar(Integer)"},
      {"list of list", R"({"List": {"List": {"Scalar": "String"}}})", "List(List(Scalar(String)))"},
      {"map ordered by key", R"({"Map": {"b": [{"Scalar": "Float"}, true],
                                         "a": [{"Scalar": "DateTime"}, false]}})",
       "Map{a: Scalar(DateTime) false, b: Scalar(Float) true}"},
      {"map key repeated", R"({"Map": {"k": [{"Scalar": "Float"}, true],
                                       "k": [{"Scalar": "Boolean"}, false]}})",
       "Map{k: Scalar(Boolean) false}"},
      {"empty map", R"({"Map": {}})", "Map{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape_of(c.input), c.expected);
  }
}

TEST(PropertyShape, Refusals) {
  const std::string scalars = "one of `String`, `Integer`, `Float`, `Boolean`, `DateTime`";
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The name is checked before the form. "Set" is an unknown variant whether bare or used as a
  // key, while bare "List" is a known name that lacks its payload. A map entry must be exactly a
  // shape and a boolean: one element is a length error, and a third is trailing input. As with
  // other variants, the object holds one member, so "x" after "List" is refused.
  const std::vector<Case> cases = {
      {"bare List", R"("List")", "invalid type: unit variant, expected newtype variant"},
      {"bare unknown name", R"("Set")",
       "unknown variant `Set`, expected one of `List`, `Map`, `Scalar`"},
      {"unknown key", R"({"Set": {"Scalar": "String"}})",
       "unknown variant `Set`, expected one of `List`, `Map`, `Scalar`"},
      {"unknown scalar", R"({"Scalar": "Text"})", "unknown variant `Text`, expected " + scalars},
      {"scalar object with a value", R"({"Scalar": {"Text": null}})",
       "unknown variant `Text`, expected " + scalars},
      {"entry of one element", R"({"Map": {"a": [{"Scalar": "String"}]}})",
       "invalid length 1, expected a tuple of size 2"},
      {"entry of three elements", R"({"Map": {"a": [{"Scalar": "String"}, true, 1]}})",
       "trailing characters"},
      {"map payload not an object", R"({"Map": []})", "invalid type: sequence, expected a map"},
      {"flag not a boolean", R"({"Map": {"a": [{"Scalar": "String"}, 1]}})",
       "invalid type: integer `1`, expected a boolean"},
      {"end of input", "", "EOF while parsing a value"},
      {"no colon", R"({"List" {"Scalar": "String"}})", "expected `:`"},
      {"scalar payload a number", R"({"Scalar": 1})", "expected value"},
      {"second member", R"({"List": {"Scalar": "String"}, "x": 1})", "expected value"},
      {"unclosed", R"({"List": {"Scalar": "String"})", "EOF while parsing an object"},
      {"empty object", "{}", "expected value"},
      {"a number", "1", "expected value"},
      {"an array", "[]", "expected value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<PropertyShape>(c.input), c.expected);
  }
}

// Builds a scalar wrapped in the given number of lists. A depth of 2 gives {"List": {"List":
// {"Scalar": "String"}}}, and a depth of 0 gives the bare scalar object. Both loops must run the
// same number of times, or the braces would not balance and the refusal would be about syntax
// instead of depth.
std::string nested_lists(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"List": )";
  text += R"({"Scalar": "String"})";
  for (std::size_t i = 0; i < depth; ++i) text += "}";
  return text;
}

TEST(PropertyShape, NestingIsBoundedByTheReaderLimit) {
  // Each list level is one object; the innermost scalar is one more.
  const std::size_t at_limit = json::kMaxNestingDepth - 1;
  // This text opens exactly kMaxNestingDepth objects, the deepest input accepted. The string is a
  // named variable declared before the source, so it outlives the decoding that reads it.
  const std::string deepest = nested_lists(at_limit);
  json::TextSource ok_in(deepest);
  auto ok = decode_property_shape(ok_in);
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  // One more list opens kMaxNestingDepth + 1 objects. The limit has to end this as an ordinary
  // decode error, not by exhausting the stack.
  EXPECT_EQ(message_of<PropertyShape>(nested_lists(at_limit + 1)), "recursion limit exceeded");
}

TEST(ScalarKindNames, MatchByIndex) {
  struct Case {
    const char* name;
    std::size_t index;
  };
  // The name serves as both trace label and lookup text. The indices follow the order in which the
  // unknown-variant message lists the names, so reordering the names would break both checks.
  const std::vector<Case> cases = {
      {"String", 0}, {"Integer", 1}, {"Float", 2}, {"Boolean", 3}, {"DateTime", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = match_scalar_kind_name(c.name);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(*index, c.index);
  }
  // Matching is case-sensitive: "integer" is refused although "Integer" has index 1. The failure
  // is asserted first because error() may be read only when there is no value.
  auto unknown = match_scalar_kind_name("integer");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().text(),
            "unknown variant `integer`, expected one of `String`, `Integer`, `Float`, `Boolean`, "
            "`DateTime`");
}

TEST(PropertyShape, TagsAreNamesInEveryInputKind) {
  // A tag must be treated as a name whichever way the input is held. Running the same two inputs
  // through each kind shows that neither the accepted form nor the refusal wording depends on the
  // source.
  for (Input input : {Input::Text, Input::Content, Input::ValueTree}) {
    SCOPED_TRACE(testing::input_name(input));
    EXPECT_EQ(message_of<PropertyShape>(R"({"List": {"Scalar": "Float"}})", input), "ok");
    EXPECT_EQ(message_of<PropertyShape>(R"("Map")", input),
              "invalid type: unit variant, expected newtype variant");
  }
  // error_text_of would include a position if there were one, so this equality shows that the
  // value tree adds nothing after the message.
  EXPECT_EQ(error_text_of<PropertyShape>(R"("Map")", Input::ValueTree),
            "invalid type: unit variant, expected newtype variant");
}

}  // namespace
}  // namespace property_shapes_tests
}  // namespace tarnel::engine::records
