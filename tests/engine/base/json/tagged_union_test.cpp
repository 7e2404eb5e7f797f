/*
 * Checks unions whose variant is chosen by a tag inside the JSON object, or by the first element
 * of an array. A variant's fields are decoded into a small struct by its own record, and a
 * conversion function then builds the final type. Every field reference case goes through three
 * routes: straight from text, through parsed content, and through a value tree. Their results are
 * turned into strings and compared side by side, because the routes differ in error positions,
 * number tags and repeated keys.
 */
#include "engine/base/json/tagged_union.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::engine::json::test_unions {

// Kind::Any is the starting value, and neither union variant sets it. A successful decode
// therefore always replaces it.
struct FieldRef {
  enum class Kind { Property, Derived, Any };
  Kind kind = Kind::Any;
  std::string name;
  std::string calculation_id;
  std::string column;
};
// The same shape under another name, skipping keys it does not define.
struct FieldArg : FieldRef {};

// Holds only what this variant's record reads. It is a stopover: the conversion function copies it
// into the final type.
struct PropertyFields {
  std::string name;
};
struct DerivedFields {
  std::string calculation_id;
  std::string column;
};

// Builds the same two variants for either result type. The name given here appears in error
// messages, so a failure says FieldRef or FieldArg according to the type being decoded.
template <class T>
TaggedUnion<T> field_union(std::string_view name, bool deny_unknown) {
  // "Property" is the variant's name in messages, as in FieldRef::Property. The lower-case
  // "property" registered below is what the JSON tag must hold, and the match is case-sensitive.
  auto property =
      Record<PropertyFields>::variant(name, "Property").required("name", &PropertyFields::name);
  auto derived = Record<DerivedFields>::variant(name, "Derived")
                     .required("calculation_id", &DerivedFields::calculation_id)
                     .required("column", &DerivedFields::column);
  // With this set, a key the variant does not define is an error; without it, the key is skipped.
  if (deny_unknown) {
    property.deny_unknown_fields();
    derived.deny_unknown_fields();
  }
  return TaggedUnion<T>(name, "kind")
      .variant("property", property,
               [](PropertyFields&& f) {
                 // Has to be T, not FieldRef: FieldArg derives from FieldRef, and a base object
                 // would not convert to it.
                 T out;
                 out.kind = FieldRef::Kind::Property;
                 out.name = f.name;
                 return out;
               })
      .variant("derived", derived, [](DerivedFields&& f) {
        // The name member stays empty here, since this variant has no such field.
        T out;
        out.kind = FieldRef::Kind::Derived;
        out.calculation_id = f.calculation_id;
        out.column = f.column;
        return out;
      });
}

// The two overloads differ only in type, name and strictness: this one refuses unknown keys, the
// next one accepts them.
inline const TaggedUnion<FieldRef>& json_union(Tag<FieldRef>) {
  static const auto u = field_union<FieldRef>("FieldRef", true);
  return u;
}
inline const TaggedUnion<FieldArg>& json_union(Tag<FieldArg>) {
  static const auto u = field_union<FieldArg>("FieldArg", false);
  return u;
}

enum class Shape { Circle, Square };
inline const TaggedUnion<Shape>& json_union(Tag<Shape>) {
  // Unit variants carry no fields, so the tag alone decides the value. The tag key here is "type",
  // not "kind".
  static const auto u = TaggedUnion<Shape>("Shape", "type")
                            .unit("circle", Shape::Circle)
                            .unit("square", Shape::Square);
  return u;
}

}  // namespace tarnel::engine::json::test_unions

namespace tarnel::engine::json {
namespace tagged_union_tests {
namespace {

using namespace test_unions;

// One input's result by each of the three routes, as a description of the value or the error text.
struct Outcomes {
  std::string text;
  std::string content;
  std::string tree;
};

// Turns success and failure into one comparable string. It works for FieldArg too, since the
// members it reads are inherited from FieldRef.
template <class T>
std::string describe(const DecodeResult<T>& r) {
  if (!r) return r.error().text();
  switch (r->kind) {
    case FieldRef::Kind::Property:
      return "property " + r->name;
    case FieldRef::Kind::Derived:
      return "derived " + r->calculation_id + "/" + r->column;
    case FieldRef::Kind::Any:
      break;
  }
  // Reached only for Kind::Any, so a "?" in a result means that no variant was applied.
  return "?";
}

// The second and third routes parse the input first and decode the result afterwards. If that
// parse fails, its error becomes the outcome and no decoding is tried.
template <class T>
Outcomes decode_all(std::string_view text) {
  Outcomes o;
  o.text = describe(decode_text<T>(text));
  auto content = parse_content(text);
  o.content = content ? describe(decode_content<T>(*content)) : content.error().text();
  auto tree = parse_value(text);
  o.tree = tree ? describe(decode_value<T>(*tree)) : tree.error().text();
  return o;
}

TEST(TaggedUnion, FieldReferenceForms) {
  struct Case {
    const char* name;
    const char* input;
    Outcomes expected;
  };
  // The shared messages carry no position. Only the direct text route knows where it is in the
  // input, so its expected strings add the line and column.
  const std::string unknown_label = "unknown field `label`, expected `name`";
  const std::string not_identifier = "invalid type: integer `1`, expected variant identifier";
  const std::string wrong_case = "unknown variant `Property`, expected `property` or `derived`";
  // In the array form the tag comes first and the fields follow in record order. The lengths in
  // messages leave out the tag, so ["property"] has length 0. An integer tag is accepted only
  // through content, as a zero-based index: 1 picks derived, and 2 is out of range. A repeated key
  // fails by text and content, but a tree keeps one value per key, the last, so a name given as a
  // and then b decodes as b.
  const Case cases[] = {
      {"tag first",
       R"({"kind": "property", "name": "age"})",
       {"property age", "property age", "property age"}},
      {"tag last",
       R"({"name": "age", "kind": "property"})",
       {"property age", "property age", "property age"}},
      {"array form",
       R"(["derived", "c1", "degree"])",
       {"derived c1/degree", "derived c1/degree", "derived c1/degree"}},
      {"unknown key refused",
       R"({"kind": "property", "name": "age", "label": "Age"})",
       {unknown_label + " at line 1 column 51", unknown_label, unknown_label}},
      {"index tag",
       R"({"kind": 1, "calculation_id": "c1", "column": "v"})",
       {not_identifier + " at line 1 column 10", "derived c1/v", not_identifier}},
      {"index out of range",
       R"({"kind": 2, "name": "x"})",
       {"invalid type: integer `2`, expected variant identifier at line 1 column 10",
        "invalid value: integer `2`, expected variant index 0 <= i < 2",
        "invalid type: integer `2`, expected variant identifier"}},
      {"wrong case",
       R"({"kind": "Property", "name": "age"})",
       {wrong_case + " at line 1 column 19", wrong_case, wrong_case}},
      {"derived without fields",
       R"({"kind": "derived"})",
       {"missing field `calculation_id` at line 1 column 19", "missing field `calculation_id`",
        "missing field `calculation_id`"}},
      {"derived without column",
       R"({"kind": "derived", "calculation_id": "c1"})",
       {"missing field `column` at line 1 column 43", "missing field `column`",
        "missing field `column`"}},
      {"empty array",
       "[]",
       {"missing field `kind` at line 1 column 2", "missing field `kind`", "missing field `kind`"}},
      {"object without tag",
       R"({"name":"a"})",
       {"missing field `kind` at line 1 column 12", "missing field `kind`",
        "missing field `kind`"}},
      {"null",
       "null",
       {"invalid type: null, expected internally tagged enum FieldRef at line 1 column 4",
        "invalid type: null, expected internally tagged enum FieldRef",
        "invalid type: null, expected internally tagged enum FieldRef"}},
      {"string",
       R"("age")",
       {"invalid type: string \"age\", expected internally tagged enum FieldRef at line 1 "
        "column 5",
        "invalid type: string \"age\", expected internally tagged enum FieldRef",
        "invalid type: string \"age\", expected internally tagged enum FieldRef"}},
      {"array without the field",
       R"(["property"])",
       {"invalid length 0, expected struct variant FieldRef::Property with 1 element at line 1 "
        "column 12",
        "invalid length 0, expected struct variant FieldRef::Property with 1 element",
        "invalid length 0, expected struct variant FieldRef::Property with 1 element"}},
      {"array with surplus",
       R"(["property", "a", "b"])",
       {"invalid length 2, expected 1 element in sequence at line 1 column 22",
        "invalid length 2, expected 1 element in sequence",
        "invalid length 2, expected 1 element in sequence"}},
      {"name twice",
       R"({"kind":"property","name":"a","name":"b"})",
       {"duplicate field `name` at line 1 column 41", "duplicate field `name`", "property b"}},
      {"tag twice",
       R"({"kind":"property","kind":"property","name":"a"})",
       {"duplicate field `kind` at line 1 column 25", "duplicate field `kind`", "property a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each input runs through all three routes even where they agree, so a change in just one of
    // them shows up under its own line.
    const Outcomes got = decode_all<FieldRef>(c.input);
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.content, c.expected.content);
    EXPECT_EQ(got.tree, c.expected.tree);
  }
}

TEST(TaggedUnion, ArgumentTwinSkipsUnknownKeysAndNamesItself) {
  EXPECT_EQ(describe(decode_text<FieldArg>(R"({"kind":"property","name":"age","label":"Age"})")),
            "property age");
  // One value after the tag where the record needs two: the count is 1, and the message carries
  // the twin's own name, FieldArg::Derived.
  EXPECT_EQ(describe(decode_text<FieldArg>(R"(["derived","c"])")),
            "invalid length 1, expected struct variant FieldArg::Derived with 2 elements at line "
            "1 column 15");
  EXPECT_EQ(
      describe(decode_text<FieldArg>("5")),
      "invalid type: integer `5`, expected internally tagged enum FieldArg at line 1 column 1");
}

TEST(TaggedUnion, UnitVariantsIgnoreTheRest) {
  // The tag may come after other keys. The unknown "r" is skipped, and the array below may hold
  // surplus values, which a variant with fields would refuse.
  EXPECT_EQ(*decode_text<Shape>(R"({"r":1,"type":"square"})"), Shape::Square);
  EXPECT_EQ(*decode_text<Shape>(R"(["circle",1,2])"), Shape::Circle);
  // Compares message, which leaves out the position that text() adds.
  EXPECT_EQ(decode_text<Shape>(R"({"type":"hexagon"})").error().message,
            "unknown variant `hexagon`, expected `circle` or `square`");
  // A list of unions stops at the first failing element.
  auto list = decode_text<std::vector<Shape>>(R"([{"type":"circle"},{"type":0}])");
  EXPECT_EQ(list.error().text(),
            "invalid type: integer `0`, expected variant identifier at line 1 column 29");
}

}  // namespace
}  // namespace tagged_union_tests
}  // namespace tarnel::engine::json
