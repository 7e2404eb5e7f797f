/*
 * Reads filter lists from JSON and checks the resulting arguments, their defaults and the exact
 * text of refusals. Text is parsed to a value tree, copied into content and then decoded, so the
 * content rules apply, integer variant tags included. Accepted lists are also taken onward,
 * through the request conversion or through serialization and the subset filter reader, to show
 * that the meaning survives the trip. The last test calls the smaller readers for predicates,
 * kinds, scalar lists and category field names on their own.
 */
#include "visual-cli/mcp/filter_arg_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "visual-cli/mcp/filter_arg_value.h"
#include "visual-cli/request/subset_filter_reader.h"

namespace tarnel::server {
namespace filter_arg_reader_tests {
namespace {

namespace json = engine::json;
using visual::FieldRef;
using visual::TypedValue;

// The refusal's text, or a marker that no refusal came.
template <class R>
std::string refusal_text(const R& result) {
  // The marker makes an unexpected success show up as an ordinary text mismatch, and error() is
  // not called on a result that holds a value.
  return result.has_value() ? std::string("<accepted>") : result.error().text();
}

// A filter list as the tool adapter hands it over: a value tree copied into buffered content.
json::DecodeResult<std::vector<FilterArg>> filters_from(std::string_view text) {
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  // After the copy the content reader does the work, which is what lets a tag such as `"kind":2`
  // stand for numeric-range.
  return deserialize_filter_args_from_content(json::Content::from_value(*tree));
}

FieldArg property_arg(std::string name) { return FieldArg{FieldRef::Property{std::move(name)}}; }

TEST(FilterArgReader, ReadsEveryKindWithItsDefaults) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<FilterArg> expected;
  };
  // Left-out keys take defaults: enabled becomes true, a missing bound becomes empty and the
  // include flags become false. An explicit null bound gives the same empty bound as a missing
  // one. Objects and arrays may be mixed at each level, as in the list that holds a relation given
  // as an array and a filter given as an array around an object. The `names` key of hide-isolated
  // is skipped without a look at its type, so the 5 there does no harm.
  const Case cases[] = {
      {"empty list", "[]", {}},
      {"type, enabled by default",
       R"([{"id":"p1","predicate":{"kind":"type","node_types":["Person"]}}])",
       {{"p1", true, {PredicateArg::Type{{"Person"}}}}}},
      {"numeric range by index, min only",
       R"([{"id":"p1","predicate":{"kind":2,"field":{"kind":"property","name":"age"},)"
       R"("min":{"type":"int64","value":"18"}}}])",
       {{"p1",
         true,
         {PredicateArg::NumericRange{property_arg("age"), ScalarArg{TypedValue::Int64{"18"}},
                                     std::nullopt, false, false}}}}},
      {"numeric range with null bounds and flags",
       R"([{"id":"r","enabled":false,"predicate":{"kind":"numeric-range","min":null,"max":null,)"
       R"("field":["derived","c1","degree"],"include_null":true,"include_missing":true}}])",
       {{"r",
         false,
         {PredicateArg::NumericRange{FieldArg{FieldRef::Derived{"c1", "degree"}}, std::nullopt,
                                     std::nullopt, true, true}}}}},
      {"category whose field carries a key a reference does not define",
       R"([{"id":"c","predicate":{"kind":"category","field":{"kind":"property","name":"city",)"
       R"("label":"x"},"values":[{"type":"string","value":"Oslo"},["boolean",true]]}}])",
       {{"c",
         true,
         {PredicateArg::Category{
             property_arg("city"),
             {ScalarArg{TypedValue::String{"Oslo"}}, ScalarArg{TypedValue::Boolean{true}}},
             false,
             false}}}}},
      {"missing, relation and hide-isolated",
       R"([{"id":"m","predicate":{"kind":"missing","field":{"kind":"property","name":"e"}}},)"
       R"({"id":"l","predicate":["relation",["KNOWS"]]},)"
       R"(["h",true,{"kind":"hide-isolated","names":5}]])",
       {{"m", true, {PredicateArg::Missing{property_arg("e"), false, false}}},
        {"l", true, {PredicateArg::Relation{{"KNOWS"}}}},
        {"h", true, {PredicateArg::HideIsolated{}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto filters = filters_from(c.text);
    ASSERT_TRUE(filters.has_value()) << filters.error().text();
    EXPECT_EQ(*filters, c.expected);

    // The tool hands the list on written back; it reads back as the viewer's filters.
    auto request = mcp_subset_args_to_request(SubsetArgs{*filters});
    ASSERT_TRUE(request.has_value()) << request.error().message;
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(request->predicates.size(), filters->size());
    for (std::size_t i = 0; i < filters->size(); ++i) {
      // Two routes have to meet here: the request built from the whole list, and the direct
      // conversion of each argument.
      EXPECT_EQ(request->predicates[i], subset_filter_from_arg((*filters)[i]));
    }
  }
}

// Which spelling of the kind came in is lost once it is decoded. The filter is read with tag 2 and
// written as "numeric-range", a name that the value tree reader can take back.
TEST(FilterArgReader, ANumericRangeGivenByIndexReadsBackByName) {
  auto filters =
      filters_from(R"([{"id":"p1","predicate":{"kind":2,"field":{"kind":"property","name":"age"},)"
                   R"("min":{"type":"int64","value":"18"}}}])");
  ASSERT_TRUE(filters.has_value()) << filters.error().text();
  const json::Value written = serialize_subset_filters_to_value(*filters);
  // This reference points into `written`, which therefore has to stay alive and unchanged while it
  // is used.
  const json::Value& predicate = *written.as_array().at(0).as_object().find("predicate");
  EXPECT_EQ(predicate.as_object().find("kind")->as_string(), "numeric-range");
  auto back = deserialize_subset_filters_from_value(written);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  const auto* range =
      std::get_if<visual::SubsetPredicate::NumericRange>(&(*back)[0].predicate.kind);
  // get_if gives null when the predicate holds another kind, so the test has to stop here before
  // range is dereferenced.
  ASSERT_NE(range, nullptr);
  // The bound is optional, and an empty one would not equal the value, so this line also proves
  // that min is present.
  EXPECT_EQ(range->min, TypedValue{TypedValue::Int64{"18"}});
  EXPECT_FALSE(range->max.has_value());
}

// Each row breaks one rule at some depth of the list, and the inner message must come out
// unchanged, with no path or position added to it.
TEST(FilterArgReader, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // A fragment without its own braces, spliced into the predicate objects below. The rows that use
  // it have a valid field, so the refusal must come from whatever else they hold.
  const std::string age = R"("field":{"kind":"property","name":"age"})";
  // Reported lengths depend on which elements have defaults. `["p1"]` has one element but is
  // reported as length 2: the id is read, enabled falls back to true, and the predicate at
  // position 2 is the first one that cannot be filled in. The bounds of a numeric range get no
  // such help in array form, so giving the field alone is refused as length 1, although the object
  // form may leave min and max out. Six kinds exist, so tag 6 is the first one out of range.
  const Case cases[] = {
      {"null list", "null", "invalid type: null, expected a sequence"},
      {"a plain number as a bound",
       R"([{"id":"p","predicate":{"kind":"numeric-range",)" + age + R"(,"min":18}}])",
       "invalid type: integer `18`, expected adjacently tagged enum ScalarArg"},
      {"a fractional number as a bound",
       R"([{"id":"p","predicate":{"kind":"numeric-range",)" + age + R"(,"max":1.5}}])",
       "invalid type: floating point `1.5`, expected adjacently tagged enum ScalarArg"},
      {"a list value",
       R"([{"id":"p","predicate":{"kind":"category",)" + age +
           R"(,"values":[{"type":"list","value":[]}]}}])",
       "unknown variant `list`, expected one of `unique-id`, `int64`, `float64`, `string`, "
       "`boolean`, `date`, `timestamp`, `point`, `duration`"},
      {"a null bound value",
       R"([{"id":"p","predicate":{"kind":"numeric-range",)" + age + R"(,"min":{"type":"null"}}}])",
       "unknown variant `null`, expected one of `unique-id`, `int64`, `float64`, `string`, "
       "`boolean`, `date`, `timestamp`, `point`, `duration`"},
      {"a filter of one element", R"([["p1"]])",
       "invalid length 2, expected struct FilterArg with 3 elements"},
      {"an empty filter array", "[[]]",
       "invalid length 0, expected struct FilterArg with 3 elements"},
      {"a filter array too long", R"([["p",true,["hide-isolated"],1]])",
       "invalid length 4, expected 3 elements in sequence"},
      {"a number as a filter", "[5]", "invalid type: integer `5`, expected struct FilterArg"},
      {"a filter without an id", R"([{"predicate":["hide-isolated"]}])", "missing field `id`"},
      {"a filter without a predicate", R"([{"id":"p"}])", "missing field `predicate`"},
      {"an unknown kind", R"([{"id":"p","predicate":{"kind":"relations","names":[]}}])",
       "unknown variant `relations`, expected one of `type`, `category`, `numeric-range`, "
       "`missing`, `relation`, `hide-isolated`"},
      {"a kind index out of range", R"([{"id":"p","predicate":{"kind":6}}])",
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {"a relation without names", R"([{"id":"p","predicate":{"kind":"relation"}}])",
       "missing field `names`"},
      {"no kind", R"([{"id":"p","predicate":{"names":[]}}])", "missing field `kind`"},
      {"not a predicate", R"([{"id":"p","predicate":"type"}])",
       "invalid type: string \"type\", expected internally tagged enum PredicateArg"},
      {"a short numeric range array",
       R"([{"id":"p","predicate":["numeric-range",["property","a"]]}])",
       "invalid length 1, expected struct variant PredicateArg::NumericRange with 5 elements"},
      {"a long type array", R"([{"id":"p","predicate":["type",["A"],1]}])",
       "invalid length 2, expected 1 element in sequence"},
      {"a category without values", R"([{"id":"p","predicate":{"kind":"category",)" + age + "}}]",
       "missing field `values`"},
      {"a flag that is no boolean",
       R"([{"id":"p","predicate":{"kind":"missing",)" + age + R"(,"include_null":1}}])",
       "invalid type: integer `1`, expected a boolean"},
      {"the second filter failing ends the read",
       R"([{"id":"a","predicate":["hide-isolated"]},{"id":"b","enabled":"yes"}])",
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto filters = filters_from(c.text);
    // The test stops here if a row is accepted, since error() below needs a refused result.
    ASSERT_FALSE(filters.has_value());
    EXPECT_EQ(filters.error().text(), c.message);
  }
}

TEST(FilterArgReader, ReadsPredicatesKindsAndScalarLists) {
  // Decodes a lone tag value, without the predicate around it.
  auto kind = [](std::string_view text) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.has_value());
    return deserialize_predicate_arg_kind_from_content(*content);
  };
  // Names and integers lead to the same position. Integers fail in two ways: 6 is a readable index
  // that is too large, hence an invalid value, while -1 cannot be an index at all and is refused
  // as the wrong type, like null or a sequence.
  EXPECT_EQ(kind(R"("hide-isolated")"), 5u);
  EXPECT_EQ(kind("0"), 0u);
  EXPECT_EQ(refusal_text(kind("6")),
            "invalid value: integer `6`, expected variant index 0 <= i < 6");
  EXPECT_EQ(refusal_text(kind("-1")), "invalid type: integer `-1`, expected variant identifier");
  EXPECT_EQ(refusal_text(kind("null")), "invalid type: null, expected variant identifier");
  EXPECT_EQ(refusal_text(kind("[]")), "invalid type: sequence, expected variant identifier");
  EXPECT_EQ(refusal_text(kind(R"("Type")")),
            "unknown variant `Type`, expected one of `type`, `category`, `numeric-range`, "
            "`missing`, `relation`, `hide-isolated`");

  // The tag comes last here, so the reader has to hold on to `names` until it knows which kind
  // will interpret it.
  auto predicate = json::parse_content(R"({"names":["R"],"kind":"relation"})");
  ASSERT_TRUE(predicate.has_value());
  EXPECT_EQ(deserialize_predicate_arg_from_content(*predicate),
            PredicateArg{PredicateArg::Relation{{"R"}}});

  // Elements may use either form, an object with `type` and `value` or a two-element array, and
  // the order of the list is kept.
  auto scalars = json::parse_content(R"([{"type":"float64","value":2.5},["date","2024-01-01"]])");
  ASSERT_TRUE(scalars.has_value());
  EXPECT_EQ(deserialize_scalar_arg_list_from_content(*scalars),
            (std::vector<ScalarArg>{ScalarArg{TypedValue::Float64{2.5}},
                                    ScalarArg{TypedValue::Date{"2024-01-01"}}}));
  // A single scalar is not wrapped into a list of one; its object is refused as a map.
  auto not_a_list = json::parse_content(R"({"type":"float64","value":2.5})");
  ASSERT_TRUE(not_a_list.has_value());
  EXPECT_EQ(refusal_text(deserialize_scalar_arg_list_from_content(*not_a_list)),
            "invalid type: map, expected a sequence");

  // The order matters, because each key's place in this array is the number it must map to. The
  // four real fields give 0 to 3, and `kind` gives 4, past the last of them, so the tag is not
  // mistaken for a field of the category.
  const char* category_keys[] = {"field", "values", "include_null", "include_missing", "kind"};
  for (std::size_t i = 0; i < std::size(category_keys); ++i) {
    SCOPED_TRACE(category_keys[i]);
    EXPECT_EQ(visit_category_field(category_keys[i]), i);
    // The byte-wise matcher must agree with the text one on every key in the array.
    EXPECT_EQ(visit_category_field_bytes(category_keys[i]), i);
  }
}

}  // namespace
}  // namespace filter_arg_reader_tests
}  // namespace tarnel::server
