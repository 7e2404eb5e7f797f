/*
 * Checks the readers for field references and field paths, both built from tagged unions that may
 * be written as objects or arrays. One table of references is run over several input kinds,
 * because buffered content and value trees differ in two points: content keeps repeated keys and
 * accepts a numeric tag. Further tests call the readers for the part after the tag, the path
 * reader and the functions that match names to numbers. Refusals are compared by their full error
 * text, so the wording is part of what is kept fixed.
 */
#include "visual-cli/request/field_ref_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace field_ref_reader_tests {
namespace {

namespace json = engine::json;
using visual::FieldPathSegment;
using visual::FieldRef;

// The input kinds a field reference reaches its reader in.
enum class Input {
  Content,      // buffered content made from request text (repeated keys kept)
  TreeContent,  // buffered content made from a value tree (the agent tools' arguments)
  Tree,         // a value tree read in place (stored bookmarks)
  OwnedTree,    // a value tree handed over
};

// Names the input kind in the failure trace, since one row may run over up to four kinds.
const char* input_name(Input input) {
  switch (input) {
    case Input::Content:
      return "content";
    case Input::TreeContent:
      return "content from a value tree";
    case Input::Tree:
      return "value tree";
    case Input::OwnedTree:
      return "owned value tree";
  }
  // Reached only by a value outside the four enumerators; without it such a value would run off
  // the end of the function.
  return "";
}

// Parses the text afresh for each call and passes it to the reader that belongs to the input kind.
// A text that does not parse is recorded as a failure here, and the reader then gets a default
// value so that the function can still return a result.
json::DecodeResult<FieldRef> read_as(Input input, const std::string& text) {
  // Content has to be made straight from the text. The other three kinds go through a value tree,
  // which holds one value per key, so a repeated key would be gone before the reader saw it.
  if (input == Input::Content) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.has_value()) << text;
    return deserialize_field_ref_from_content(content.value_or(json::Content()));
  }
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  const json::Value value = tree.value_or(json::Value());
  switch (input) {
    case Input::TreeContent:
      return deserialize_field_ref_from_content(json::Content::from_value(value));
    case Input::Tree:
      return deserialize_field_ref_from_borrowed_value(value);
    // Stands for OwnedTree, as Content has already returned above.
    default:
      return deserialize_field_ref_from_value(value);
  }
}

constexpr Input kAllInputs[] = {Input::Content, Input::TreeContent, Input::Tree, Input::OwnedTree};

// A row succeeds or fails by whether expected is set. With a value, the result must equal it and
// message is not looked at; with nullopt, the read must fail with exactly that message.
struct Case {
  std::string name;
  std::string text;
  // The kinds this row is run over. A row whose outcome depends on the kind is split, as with the
  // name given twice: an error from text, the last value from a tree.
  std::vector<Input> inputs;
  std::optional<FieldRef> expected;
  std::string message;
};

std::vector<Input> all_inputs() { return {std::begin(kAllInputs), std::end(kAllInputs)}; }
// Both content kinds accept a number as the tag, whether the content came from text or from a
// tree.
std::vector<Input> content_inputs() { return {Input::Content, Input::TreeContent}; }
// The two kinds read without content, where a number as the tag is refused as a wrong type.
std::vector<Input> tree_inputs() { return {Input::Tree, Input::OwnedTree}; }

TEST(FieldRefReader, ReadsAndRefusesOverEveryInputKind) {
  // In an object the tag may stand anywhere; in an array it comes first, followed by the fields in
  // order. Array lengths are counted after the tag, so ["property"] reports length 0 and
  // ["property","a","b"] length 2. In content the tag may be a number, 0 for property and 1 for
  // derived: 2 is an invalid value, while -1 is an invalid type. Unknown keys are refused and win
  // over missing fields, but without a tag the missing kind is reported, because the permitted
  // keys depend on it.
  const Case cases[] = {
      {"property", R"({"kind":"property","name":"age"})", all_inputs(), FieldRef::property("age"),
       ""},
      {"tag last", R"({"name":"age","kind":"property"})", all_inputs(), FieldRef::property("age"),
       ""},
      {"empty name", R"({"kind":"property","name":""})", all_inputs(), FieldRef::property(""), ""},
      {"derived", R"({"column":"degree","kind":"derived","calculation_id":"c1"})", all_inputs(),
       FieldRef::derived("c1", "degree"), ""},
      {"derived array", R"(["derived","c1","degree"])", all_inputs(),
       FieldRef::derived("c1", "degree"), ""},
      {"property array", R"(["property","age"])", all_inputs(), FieldRef::property("age"), ""},
      {"unknown key refused", R"({"kind":"property","name":"age","label":"Age"})", all_inputs(),
       std::nullopt, "unknown field `label`, expected `name`"},
      {"unknown key before the tag", R"({"label":"Age","kind":"property","name":"age"})",
       content_inputs(), std::nullopt, "unknown field `label`, expected `name`"},
      {"unknown key of derived",
       R"({"kind":"derived","calculation_id":"c1","column":"v","note":1})", all_inputs(),
       std::nullopt, "unknown field `note`, expected `calculation_id` or `column`"},
      {"unknown key beats a missing one", R"({"kind":"derived","x":1})", content_inputs(),
       std::nullopt, "unknown field `x`, expected `calculation_id` or `column`"},
      {"tag by index", R"({"kind":1,"calculation_id":"c1","column":"v"})", content_inputs(),
       FieldRef::derived("c1", "v"), ""},
      {"tag index in array", R"([0,"age"])", content_inputs(), FieldRef::property("age"), ""},
      {"index tag from a tree", R"({"kind":1,"calculation_id":"c1","column":"v"})", tree_inputs(),
       std::nullopt, "invalid type: integer `1`, expected variant identifier"},
      {"index too large", R"({"kind":2,"name":"x"})", content_inputs(), std::nullopt,
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"negative tag", R"({"kind":-1})", all_inputs(), std::nullopt,
       "invalid type: integer `-1`, expected variant identifier"},
      {"fractional tag", R"({"kind":0.5})", all_inputs(), std::nullopt,
       "invalid type: floating point `0.5`, expected variant identifier"},
      {"null tag", R"({"kind":null})", all_inputs(), std::nullopt,
       "invalid type: null, expected variant identifier"},
      {"boolean tag", R"({"kind":true})", all_inputs(), std::nullopt,
       "invalid type: boolean `true`, expected variant identifier"},
      {"object tag", R"({"kind":{"property":null}})", all_inputs(), std::nullopt,
       "invalid type: map, expected variant identifier"},
      {"capitalised tag", R"({"kind":"Property","name":"age"})", all_inputs(), std::nullopt,
       "unknown variant `Property`, expected `property` or `derived`"},
      {"derived without fields", R"({"kind":"derived"})", all_inputs(), std::nullopt,
       "missing field `calculation_id`"},
      {"derived without column", R"({"kind":"derived","calculation_id":"c1"})", all_inputs(),
       std::nullopt, "missing field `column`"},
      {"property without name", R"({"kind":"property"})", all_inputs(), std::nullopt,
       "missing field `name`"},
      {"empty array", "[]", all_inputs(), std::nullopt, "missing field `kind`"},
      {"no kind", R"({"name":"age"})", all_inputs(), std::nullopt, "missing field `kind`"},
      {"no kind, unknown keys only", R"({"label":1})", all_inputs(), std::nullopt,
       "missing field `kind`"},
      {"null", "null", all_inputs(), std::nullopt,
       "invalid type: null, expected internally tagged enum FieldRef"},
      {"string", R"("age")", all_inputs(), std::nullopt,
       "invalid type: string \"age\", expected internally tagged enum FieldRef"},
      {"array without name", R"(["property"])", all_inputs(), std::nullopt,
       "invalid length 0, expected struct variant FieldRef::Property with 1 element"},
      {"array with surplus", R"(["property","a","b"])", all_inputs(), std::nullopt,
       "invalid length 2, expected 1 element in sequence"},
      {"derived array short", R"(["derived","c1"])", all_inputs(), std::nullopt,
       "invalid length 1, expected struct variant FieldRef::Derived with 2 elements"},
      {"derived array with surplus", R"(["derived","c1","v","w"])", all_inputs(), std::nullopt,
       "invalid length 3, expected 2 elements in sequence"},
      {"name null", R"({"kind":"property","name":null})", all_inputs(), std::nullopt,
       "invalid type: null, expected a string"},
      {"name a number", R"({"kind":"property","name":7})", all_inputs(), std::nullopt,
       "invalid type: integer `7`, expected a string"},
      {"name twice from text",
       R"({"kind":"property","name":"a","name":"b"})",
       {Input::Content},
       std::nullopt,
       "duplicate field `name`"},
      {"name twice in a tree keeps the last",
       R"({"kind":"property","name":"a","name":"b"})",
       {Input::TreeContent, Input::Tree, Input::OwnedTree},
       FieldRef::property("b"),
       ""},
      {"column twice",
       R"({"kind":"derived","calculation_id":"c","column":"a","column":"b"})",
       {Input::Content},
       std::nullopt,
       "duplicate field `column`"},
      {"calculation id twice",
       R"({"kind":"derived","calculation_id":"c","calculation_id":"d"})",
       {Input::Content},
       std::nullopt,
       "duplicate field `calculation_id`"},
      {"kind twice",
       R"({"kind":"property","kind":"property","name":"a"})",
       {Input::Content},
       std::nullopt,
       "duplicate field `kind`"},
  };
  for (const Case& c : cases) {
    for (Input input : c.inputs) {
      // Row name and input kind together identify a failure, as the same row runs several times.
      SCOPED_TRACE(c.name + " / " + input_name(input));
      auto field = read_as(input, c.text);
      if (c.expected) {
        // ASSERT stops the test before a failed result is dereferenced; the refusal branch guards
        // its read of the error in the same way.
        ASSERT_TRUE(field.has_value()) << field.error().text();
        EXPECT_EQ(*field, *c.expected);
      } else {
        ASSERT_FALSE(field.has_value());
        EXPECT_EQ(field.error().text(), c.message);
      }
    }
  }
}

// Calls the two variant readers directly with what remains once the tag is taken off, either an
// object of fields or an array of values. This is why the lengths in these messages equal those of
// the tagged arrays in the table above: ["c1"] here and ["derived","c1"] there both report length
// 1.
TEST(FieldRefReader, ReadsVariantFieldsFromTheBufferedRest) {
  auto rest = json::parse_content(R"({"name":"age"})");
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(deserialize_field_ref_property_from_content(*rest), FieldRef::property("age"));
  auto derived = json::parse_content(R"(["c1","v"])");
  ASSERT_TRUE(derived.has_value());
  EXPECT_EQ(deserialize_field_ref_derived_from_content(*derived), FieldRef::derived("c1", "v"));

  struct RestCase {
    std::string name;
    // Chooses the reader for the row: true for the derived variant, false for the property
    // variant.
    bool derived;
    std::string text;
    std::string message;
  };
  // An empty object and an empty array fail differently: the object names its first missing field,
  // while the array reports its length, as it has no field names to go by.
  const RestCase cases[] = {
      {"property: unknown key", false, R"({"label":1})", "unknown field `label`, expected `name`"},
      {"property: empty", false, "[]",
       "invalid length 0, expected struct variant FieldRef::Property with 1 element"},
      {"property: surplus", false, R"(["a","b"])",
       "invalid length 2, expected 1 element in sequence"},
      {"derived: none", true, "{}", "missing field `calculation_id`"},
      {"derived: one element", true, R"(["c1"])",
       "invalid length 1, expected struct variant FieldRef::Derived with 2 elements"},
      {"derived: surplus", true, R"(["c","v","w"])",
       "invalid length 3, expected 2 elements in sequence"},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto field = c.derived ? deserialize_field_ref_derived_from_content(*content)
                           : deserialize_field_ref_property_from_content(*content);
    ASSERT_FALSE(field.has_value());
    EXPECT_EQ(field.error().text(), c.message);
  }
}

// A path is an array of steps, each a key or an index, and the order of the steps is kept. Unlike
// a field reference, a step skips keys it does not know. One bad step refuses the whole path, and
// the message is that of the step, without its position.
TEST(FieldPathReader, ReadsAndRefusesPaths) {
  struct PathCase {
    std::string name;
    std::string text;
    // An empty vector is a successful read of an empty path and differs from nullopt, which marks
    // a refusal.
    std::optional<std::vector<FieldPathSegment>> expected;
    std::string message;
  };
  // Numeric tags are 0 for index and 1 for key, so {"key":"","kind":1} is an empty key and [0,3]
  // is index 3. An index must fit 32 unsigned bits: 4294967295 is the largest accepted, and
  // 4294967296 and -1 are integers out of range, reported as invalid values. A fraction or a
  // string is reported as an invalid type instead, so "1" is not converted. A single step outside
  // an array is refused, because the path itself must be a sequence.
  const PathCase cases[] = {
      {"empty path", "[]", std::vector<FieldPathSegment>{}, ""},
      {"largest index", R"([{"kind":"index","index":4294967295}])",
       std::vector<FieldPathSegment>{FieldPathSegment::index(4294967295u)}, ""},
      {"steps in order, extra keys skipped",
       R"([{"kind":"key","key":"a","note":5},["index",2],{"key":"","kind":1},[0,3]])",
       std::vector<FieldPathSegment>{FieldPathSegment::key("a"), FieldPathSegment::index(2),
                                     FieldPathSegment::key(""), FieldPathSegment::index(3)},
       ""},
      {"index too large", R"([{"kind":"index","index":4294967296}])", std::nullopt,
       "invalid value: integer `4294967296`, expected u32"},
      {"index negative", R"([["index",-1]])", std::nullopt,
       "invalid value: integer `-1`, expected u32"},
      {"index fractional", R"([{"kind":"index","index":1.5}])", std::nullopt,
       "invalid type: floating point `1.5`, expected u32"},
      {"index a string", R"([{"kind":"index","index":"1"}])", std::nullopt,
       "invalid type: string \"1\", expected u32"},
      {"index absent", R"([{"kind":"index"}])", std::nullopt, "missing field `index`"},
      {"index twice", R"([{"kind":"index","index":1,"index":2}])", std::nullopt,
       "duplicate field `index`"},
      {"key a number", R"([{"kind":"key","key":1}])", std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {"key absent", R"([{"kind":"key"}])", std::nullopt, "missing field `key`"},
      {"key twice", R"([{"kind":"key","key":"a","key":"b"}])", std::nullopt,
       "duplicate field `key`"},
      {"index array without value", R"([["index"]])", std::nullopt,
       "invalid length 0, expected struct variant FieldPathSegment::Index with 1 element"},
      {"key array without value", R"([["key"]])", std::nullopt,
       "invalid length 0, expected struct variant FieldPathSegment::Key with 1 element"},
      {"step with surplus", R"([["key","a","b"]])", std::nullopt,
       "invalid length 2, expected 1 element in sequence"},
      {"unknown kind", R"([{"kind":"Key","key":"a"}])", std::nullopt,
       "unknown variant `Key`, expected `index` or `key`"},
      {"kind index too large", R"([{"kind":2}])", std::nullopt,
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"step not a union", "[5]", std::nullopt,
       "invalid type: integer `5`, expected internally tagged enum FieldPathSegment"},
      {"a bare step", R"({"kind":"key","key":"a"})", std::nullopt,
       "invalid type: map, expected a sequence"},
      {"null path", "null", std::nullopt, "invalid type: null, expected a sequence"},
      {"second step fails", R"([["key","a"],{"kind":"key"}])", std::nullopt, "missing field `key`"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    // Only content is tried for paths; the differences between input kinds are covered by the
    // field reference table.
    auto path = deserialize_field_path_from_content(*content);
    if (c.expected) {
      ASSERT_TRUE(path.has_value()) << path.error().text();
      EXPECT_EQ(*path, *c.expected);
    } else {
      ASSERT_FALSE(path.has_value());
      EXPECT_EQ(path.error().text(), c.message);
    }
  }
}

// Checks the functions that turn a name into its number. The numbers of the kinds are the same
// ones accepted as numeric tags in content, so reordering the variants would change what such
// input means.
TEST(FieldRefReader, MatchesNamesAsBytes) {
  EXPECT_EQ(visit_field_kind_variant_bytes("property"), 0u);
  EXPECT_EQ(visit_field_kind_variant_bytes("derived"), 1u);
  EXPECT_EQ(visit_field_path_kind_variant_bytes("index"), 0u);
  EXPECT_EQ(visit_field_path_kind_variant_bytes("key"), 1u);
  EXPECT_EQ(visit_field_ref_derived_field_bytes("calculation_id"), 0u);
  EXPECT_EQ(visit_field_ref_derived_field_bytes("column"), 1u);
  // The byte FF cannot occur in UTF-8. It must not match a name, and the message shows it as the
  // replacement character, bytes EF BF BD, so that the error text stays valid UTF-8.
  auto kind = visit_field_kind_variant_bytes("p\xff");
  ASSERT_FALSE(kind.has_value());
  EXPECT_EQ(kind.error().text(),
            "unknown variant `p\xEF\xBF\xBD`, expected `property` or `derived`");
  // Matching is exact in case, so KEY is not taken for key.
  auto step = visit_field_path_kind_variant_bytes("KEY");
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().text(), "unknown variant `KEY`, expected `index` or `key`");
  // The name key belongs to the property variant, so the derived variant refuses it. An unknown
  // name is an error here rather than an extra number, which is how references come to refuse
  // surplus keys.
  auto key = visit_field_ref_derived_field_bytes("name");
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().text(), "unknown field `name`, expected `calculation_id` or `column`");
}

}  // namespace
}  // namespace field_ref_reader_tests
}  // namespace tarnel::server
