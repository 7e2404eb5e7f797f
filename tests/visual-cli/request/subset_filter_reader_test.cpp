/*
 * Runs subset filter lists through the reader in up to three input forms and checks that they give
 * the same filters or the same refusal. A case table names the forms each text applies to, and
 * `run_cases` sends the text through `read_as` for each of them. Most texts use every form; the
 * narrower sets mark where the forms part ways, such as numeric kinds and repeated keys. The last
 * tests call the smaller pieces directly: single predicates, predicate bodies without their kind,
 * key matching, and reading straight from text with positions.
 */
#include "visual-cli/request/subset_filter_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace subset_filter_reader_tests {
namespace {

namespace json = engine::json;
using visual::FieldRef;
using visual::SubsetFilter;
using visual::SubsetPredicate;
using visual::TypedValue;

enum class Input {
  Content,      // buffered content made from request text
  TreeContent,  // buffered content made from a value tree
  Tree,         // a value tree handed over (the re-encoded tool arguments)
};

const char* input_name(Input input) {
  switch (input) {
    case Input::Content:
      return "content";
    case Input::TreeContent:
      return "content from a value tree";
    case Input::Tree:
      return "value tree";
  }
  return "";
}

// Every form starts from the same JSON text, so a difference in the result can only come from the
// path taken. Parse failures are recorded without stopping, and a default value is read in place
// of the input.
json::DecodeResult<std::vector<SubsetFilter>> read_as(Input input, const std::string& text) {
  if (input == Input::Content) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.has_value()) << text;
    return deserialize_subset_filters_from_content(content.value_or(json::Content()));
  }
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  json::Value value = tree.value_or(json::Value());
  // This path goes from text to tree to content, then uses the same reader as plain content.
  if (input == Input::TreeContent) {
    return deserialize_subset_filters_from_content(json::Content::from_value(value));
  }
  return deserialize_subset_filters_from_value(std::move(value));
}

// The default choice: a case listed with this set demands the same result, down to the error text,
// from all three forms.
const std::vector<Input> kAll = {Input::Content, Input::TreeContent, Input::Tree};
// For behaviour that belongs to the content reader, such as a kind given by its index, which the
// tree reader refuses.
const std::vector<Input> kContent = {Input::Content, Input::TreeContent};
// Used for the repeated-key cases, which are tried only on content parsed directly from text.
const std::vector<Input> kText = {Input::Content};

// `V` is one of the predicate's alternatives; wrapping it here keeps the expected values in the
// tables short.
template <class V>
SubsetFilter filter(std::string id, bool enabled, V v) {
  return SubsetFilter{std::move(id), enabled, SubsetPredicate{std::move(v)}};
}

// One filter around `predicate`, for the predicate cases.
std::string around(const std::string& predicate) {
  // `enabled` is left out on purpose, so filters built around a predicate are expected with id "f"
  // and the default true.
  return R"([{"id":"f","predicate":)" + predicate + "}]";
}

struct Case {
  std::string name;
  std::string text;
  std::vector<Input> inputs;
  // Decides what a case tests: a list means the text must be accepted and equal it, while
  // `nullopt` means it must be refused with `message`.
  std::optional<std::vector<SubsetFilter>> expected;
  // Compared only for refusals; accepted cases leave it empty.
  std::string message;
};

// A fatal assertion leaves this function, not just the current case, so after the first wrong
// outcome the rest of the table is skipped. A mere mismatch of filters or message lets it
// continue.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (Input input : c.inputs) {
      // The trace names both the case and the input form, since one text may pass in one form and
      // fail in another.
      SCOPED_TRACE(c.name + " / " + input_name(input));
      auto filters = read_as(input, c.text);
      if (c.expected) {
        ASSERT_TRUE(filters.has_value()) << filters.error().text();
        EXPECT_EQ(*filters, *c.expected);
      } else {
        ASSERT_FALSE(filters.has_value());
        EXPECT_EQ(filters.error().text(), c.message);
      }
    }
  }
}

using Filters = std::vector<SubsetFilter>;
const FieldRef kAge = FieldRef::property("age");

// Filters, predicates, fields and typed values each have an object form and an array form, and the
// two may be nested in each other freely. In a predicate array the kind comes first and the fields
// follow in order, so the trailing flags can be dropped and then read as false.
TEST(SubsetFilterReader, ReadsFilterLists) {
  // Traced example: `["numeric-range",["property","age"],["float64",9],["float64",1],true]` gives
  // min 9, max 1, `include_null` true and `include_missing` false. A minimum above the maximum is
  // accepted as it stands. In object form the bounds may be absent or null with the same result,
  // but an array must hold both, if only as nulls. Ids may be empty or repeated, and the list
  // order is kept.
  run_cases({
      {"empty list", "[]", kAll, Filters{}, ""},
      {"hide isolated, enabled by default", R"([{"id":"f1","predicate":{"kind":"hide-isolated"}}])",
       kAll, Filters{filter("f1", true, SubsetPredicate::HideIsolated{})}, ""},
      {"disabled type filter, unknown keys skipped",
       R"([{"id":"f1","enabled":false,"predicate":{"kind":"type","node_types":["Person","Place"]},"label":"x"}])",
       kAll, Filters{filter("f1", false, SubsetPredicate::Type{{"Person", "Place"}})}, ""},
      {"array form", R"([["f1",true,["relation",["KNOWS"]]]])", kAll,
       Filters{filter("f1", true, SubsetPredicate::Relation{{"KNOWS"}})}, ""},
      {"same id twice kept in order",
       R"([["f",true,["hide-isolated"]],["f",false,{"kind":"relation","names":[]}]])", kAll,
       Filters{filter("f", true, SubsetPredicate::HideIsolated{}),
               filter("f", false, SubsetPredicate::Relation{{}})},
       ""},
      {"empty id", R"([{"id":"","predicate":["hide-isolated"]}])", kAll,
       Filters{filter("", true, SubsetPredicate::HideIsolated{})}, ""},
      {"category with values",
       around(
           R"({"kind":"category","field":{"kind":"property","name":"age"},"values":[{"type":"int64","value":"3"},["null",null]],"include_missing":true})"),
       kAll,
       Filters{filter("f", true,
                      SubsetPredicate::Category{
                          kAge, {TypedValue::int64("3"), TypedValue::null()}, false, true})},
       ""},
      {"numeric range without bounds",
       around(R"({"kind":"numeric-range","field":{"kind":"property","name":"age"}})"), kAll,
       Filters{filter("f", true, SubsetPredicate::NumericRange{kAge, {}, {}, false, false})}, ""},
      {"numeric range with null min",
       around(
           R"({"kind":"numeric-range","field":{"kind":"property","name":"age"},"min":null,"max":{"type":"float64","value":1}})"),
       kAll,
       Filters{
           filter("f", true,
                  SubsetPredicate::NumericRange{kAge, {}, TypedValue::float64(1), false, false})},
       ""},
      {"numeric range min above max passes",
       around(R"(["numeric-range",["property","age"],["float64",9],["float64",1],true])"), kAll,
       Filters{filter("f", true,
                      SubsetPredicate::NumericRange{kAge, TypedValue::float64(9),
                                                    TypedValue::float64(1), true, false})},
       ""},
      {"numeric range array with two nulls",
       around(R"(["numeric-range",{"kind":"property","name":"age"},null,null])"), kAll,
       Filters{filter("f", true, SubsetPredicate::NumericRange{kAge, {}, {}, false, false})}, ""},
      {"missing with flags", around(R"(["missing",["derived","c1","degree"],true,true])"), kAll,
       Filters{filter("f", true,
                      SubsetPredicate::Missing{FieldRef::derived("c1", "degree"), true, true})},
       ""},
      {"category array without flags", around(R"(["category",["property","age"],[]])"), kAll,
       Filters{filter("f", true, SubsetPredicate::Category{kAge, {}, false, false})}, ""},
      {"hide isolated ignores other keys", around(R"({"kind":"hide-isolated","names":5,"x":[1]})"),
       kAll, Filters{filter("f", true, SubsetPredicate::HideIsolated{})}, ""},
      {"kind by index", around(R"({"kind":4,"names":["R"]})"), kContent,
       Filters{filter("f", true, SubsetPredicate::Relation{{"R"}})}, ""},
      {"tag of a typed value inside a tree's predicate may be an index",
       around(R"({"kind":"category","field":["property","age"],"values":[[4,true]]})"), kAll,
       Filters{filter("f", true,
                      SubsetPredicate::Category{kAge, {TypedValue::boolean(true)}, false, false})},
       ""},
  });
}

// Shape faults of the list and of the filter around a predicate; faults inside the predicate have
// their own table below.
TEST(SubsetFilterReader, RefusesFilterFaults) {
  // The length in a short-array message is the index of the first element that cannot be left out.
  // `[]` gives 0 for the id, but both `["f1"]` and `["f1",true]` give 2, because `enabled` has a
  // default and the predicate sits at index 2. An array that is too long is worded differently for
  // content and for trees. Leaving `enabled` out is fine, but null is refused. A repeated
  // `enabled` is reported even though the predicate is absent too.
  run_cases({
      {"list as an object", R"({"id":"f1"})", kAll, std::nullopt,
       "invalid type: map, expected a sequence"},
      {"null list", "null", kAll, std::nullopt, "invalid type: null, expected a sequence"},
      {"filter a number", "[5]", kAll, std::nullopt,
       "invalid type: integer `5`, expected struct SubsetFilter"},
      {"empty filter array", "[[]]", kAll, std::nullopt,
       "invalid length 0, expected struct SubsetFilter with 3 elements"},
      {"filter array of one", R"([["f1"]])", kAll, std::nullopt,
       "invalid length 2, expected struct SubsetFilter with 3 elements"},
      {"filter array of two", R"([["f1",true]])", kAll, std::nullopt,
       "invalid length 2, expected struct SubsetFilter with 3 elements"},
      {"filter array too long in content", R"([["f1",true,["hide-isolated"],1]])", kContent,
       std::nullopt, "invalid length 4, expected 3 elements in sequence"},
      {"filter array too long in a tree",
       R"([["f1",true,["hide-isolated"],1]])",
       {Input::Tree},
       std::nullopt,
       "invalid length 4, expected fewer elements in array"},
      {"enabled not a boolean", R"([["f1",1,["hide-isolated"]]])", kAll, std::nullopt,
       "invalid type: integer `1`, expected a boolean"},
      {"enabled null", R"([{"id":"f1","enabled":null,"predicate":{"kind":"hide-isolated"}}])", kAll,
       std::nullopt, "invalid type: null, expected a boolean"},
      {"id a number", R"([{"id":5,"predicate":{"kind":"hide-isolated"}}])", kAll, std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {"no id nor predicate", R"([{"enabled":true}])", kAll, std::nullopt, "missing field `id`"},
      {"no predicate", R"([{"id":"f1"}])", kAll, std::nullopt, "missing field `predicate`"},
      {"id twice", R"([{"id":"a","id":"a","predicate":["hide-isolated"]}])", kText, std::nullopt,
       "duplicate field `id`"},
      {"enabled twice", R"([{"id":"a","enabled":true,"enabled":true}])", kText, std::nullopt,
       "duplicate field `enabled`"},
      {"predicate twice",
       R"([{"id":"a","predicate":["hide-isolated"],"predicate":["hide-isolated"]}])", kText,
       std::nullopt, "duplicate field `predicate`"},
      {"second filter fails", R"([["a",true,["hide-isolated"]],5])", kAll, std::nullopt,
       "invalid type: integer `5`, expected struct SubsetFilter"},
  });
}

// The names stand in the order of their indexes, from `type` at 0 to `hide-isolated` at 5.
const std::string kSixKinds =
    "expected one of `type`, `category`, `numeric-range`, `missing`, `relation`, `hide-isolated`";

// Except where a case names fewer inputs, a predicate fault reads the same in content and trees.
// That includes arrays that are too long, unlike the filter array around them.
TEST(SubsetFilterReader, RefusesPredicateFaults) {
  // Lengths count the elements after the kind: `["type"]` has length 0, and
  // `["numeric-range",field]` has length 1 against the 5 expected. An empty array lacks even the
  // kind and is reported as a missing `kind`. Extra keys are skipped in a predicate object but
  // refused inside `field`. Likewise `hide-isolated` ignores other keys as an object, yet refuses
  // a single extra element as an array. Index 6 is the first one past the six kinds.
  run_cases({
      {"min a plain number",
       around(R"({"kind":"numeric-range","field":{"kind":"property","name":"age"},"min":5})"), kAll,
       std::nullopt, "invalid type: integer `5`, expected adjacently tagged enum TypedValue"},
      {"category without values",
       around(R"({"kind":"category","field":{"kind":"property","name":"city"}})"), kAll,
       std::nullopt, "missing field `values`"},
      {"category without anything", around(R"({"kind":"category"})"), kAll, std::nullopt,
       "missing field `field`"},
      {"category values null",
       around(R"({"kind":"category","field":["property","a"],"values":null})"), kAll, std::nullopt,
       "invalid type: null, expected a sequence"},
      {"category value not typed",
       around(R"({"kind":"category","field":["property","a"],"values":["x"]})"), kAll, std::nullopt,
       "invalid type: string \"x\", expected adjacently tagged enum TypedValue"},
      {"type without names", around(R"({"kind":"type"})"), kAll, std::nullopt,
       "missing field `node_types`"},
      {"no kind", around(R"({"node_types":[]})"), kAll, std::nullopt, "missing field `kind`"},
      {"empty predicate array", around("[]"), kAll, std::nullopt, "missing field `kind`"},
      {"capitalised kind", around(R"({"kind":"Type","node_types":[]})"), kAll, std::nullopt,
       "unknown variant `Type`, " + kSixKinds},
      {"kind index too large", around(R"({"kind":6})"), kContent, std::nullopt,
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {"kind index on the value path",
       around(R"({"kind":4,"names":["R"]})"),
       {Input::Tree},
       std::nullopt,
       "invalid type: integer `4`, expected variant identifier"},
      {"kind twice", around(R"({"kind":"relation","kind":"relation","names":[]})"), kText,
       std::nullopt, "duplicate field `kind`"},
      {"predicate a string", around(R"("hide-isolated")"), kAll, std::nullopt,
       "invalid type: string \"hide-isolated\", expected internally tagged enum SubsetPredicate"},
      {"flag null",
       around(R"({"kind":"missing","field":{"kind":"property","name":"x"},"include_null":null})"),
       kAll, std::nullopt, "invalid type: null, expected a boolean"},
      {"names not a list", around(R"({"kind":"relation","names":"R"})"), kAll, std::nullopt,
       "invalid type: string \"R\", expected a sequence"},
      {"name not a string", around(R"({"kind":"relation","names":[1]})"), kAll, std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {"relation without names", around(R"({"kind":"relation"})"), kAll, std::nullopt,
       "missing field `names`"},
      {"missing without field", around(R"({"kind":"missing","include_null":true})"), kAll,
       std::nullopt, "missing field `field`"},
      {"numeric range without field", around(R"({"kind":"numeric-range","min":null})"), kAll,
       std::nullopt, "missing field `field`"},
      {"field with an extra key",
       around(R"({"kind":"missing","field":{"kind":"property","name":"x","label":"X"}})"), kAll,
       std::nullopt, "unknown field `label`, expected `name`"},
      {"node types twice", around(R"({"kind":"type","node_types":[],"node_types":[]})"), kText,
       std::nullopt, "duplicate field `node_types`"},
      {"min twice",
       around(R"({"kind":"numeric-range","field":["property","a"],"min":null,"min":null})"), kText,
       std::nullopt, "duplicate field `min`"},
      {"numeric range array short", around(R"(["numeric-range",{"kind":"property","name":"age"}])"),
       kAll, std::nullopt,
       "invalid length 1, expected struct variant SubsetPredicate::NumericRange with 5 elements"},
      {"numeric range array with one null", around(R"(["numeric-range",["property","age"],null])"),
       kAll, std::nullopt,
       "invalid length 2, expected struct variant SubsetPredicate::NumericRange with 5 elements"},
      {"numeric range array too long",
       around(R"(["numeric-range",["property","a"],null,null,true,true,1])"), kAll, std::nullopt,
       "invalid length 6, expected 5 elements in sequence"},
      {"type array short", around(R"(["type"])"), kAll, std::nullopt,
       "invalid length 0, expected struct variant SubsetPredicate::Type with 1 element"},
      {"type array too long", around(R"(["type",[],1])"), kAll, std::nullopt,
       "invalid length 2, expected 1 element in sequence"},
      {"category array short", around(R"(["category",["property","a"]])"), kAll, std::nullopt,
       "invalid length 1, expected struct variant SubsetPredicate::Category with 4 elements"},
      {"category array too long", around(R"(["category",["property","a"],[],false,false,0])"), kAll,
       std::nullopt, "invalid length 5, expected 4 elements in sequence"},
      {"missing array short", around(R"(["missing"])"), kAll, std::nullopt,
       "invalid length 0, expected struct variant SubsetPredicate::Missing with 3 elements"},
      {"missing array too long", around(R"(["missing",["property","a"],true,true,true])"), kAll,
       std::nullopt, "invalid length 4, expected 3 elements in sequence"},
      {"relation array short", around(R"(["relation"])"), kAll, std::nullopt,
       "invalid length 0, expected struct variant SubsetPredicate::Relation with 1 element"},
      {"relation array too long", around(R"(["relation",["R"],5])"), kAll, std::nullopt,
       "invalid length 2, expected 1 element in sequence"},
      {"hide isolated with an element", around(R"(["hide-isolated",1])"), kAll, std::nullopt,
       "invalid length 1, expected 0 elements in sequence"},
  });
}

TEST(SubsetFilterReader, ReadsOnePredicateAndVariantRests) {
  // `kind` stands last here, so the reader may not rely on meeting it before the other fields.
  auto content = json::parse_content(R"({"names":["R"],"kind":"relation"})");
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(deserialize_subset_predicate_from_content(*content),
            SubsetPredicate{SubsetPredicate::Relation{{"R"}}});
  // Index 5 would be in range for content, but a value tree accepts the kind only by name.
  auto tree = json::parse_value(R"({"kind":5})");
  ASSERT_TRUE(tree.has_value());
  // The expected error is built together with its path to the `kind` member, which the message
  // texts compared in the tables do not show.
  EXPECT_EQ(deserialize_subset_predicate_from_value(*tree),
            (json::DecodeResult<SubsetPredicate>(
                std::unexpected(json::invalid_type(json::Unexpected::unsigned_integer(5),
                                                   json::expect::kVariantIdentifier)
                                    .within(json::PathSegment::member("kind"))))));

  // These readers receive what is left of a predicate once its kind is known, so the function in
  // `read` takes the place of the `kind` key.
  struct RestCase {
    std::string name;
    json::DecodeResult<SubsetPredicate> (*read)(const json::Content&);
    std::string text;
    std::optional<SubsetPredicate> expected;
    std::string message;
  };
  // Arrays start directly with the first field here. In the numeric range row the elements are
  // field, null minimum and int64 maximum "4", with both flags left at false. The empty array for
  // `missing` gives the same length 0 as `["missing"]` does in the table above.
  const RestCase cases[] = {
      {"type", deserialize_subset_predicate_type_from_content, R"({"node_types":["A"],"x":1})",
       SubsetPredicate{SubsetPredicate::Type{{"A"}}}, ""},
      {"category", deserialize_subset_predicate_category_from_content,
       R"({"values":[],"field":["property","age"]})",
       SubsetPredicate{SubsetPredicate::Category{kAge, {}, false, false}}, ""},
      {"numeric range", deserialize_subset_predicate_numeric_range_from_content,
       R"([["property","age"],null,["int64","4"]])",
       SubsetPredicate{
           SubsetPredicate::NumericRange{kAge, {}, TypedValue::int64("4"), false, false}},
       ""},
      {"missing", deserialize_subset_predicate_missing_from_content, "[]", std::nullopt,
       "invalid length 0, expected struct variant SubsetPredicate::Missing with 3 elements"},
      {"relation", deserialize_subset_predicate_relation_from_content, "{}", std::nullopt,
       "missing field `names`"},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto rest = json::parse_content(c.text);
    ASSERT_TRUE(rest.has_value());
    auto predicate = c.read(*rest);
    if (c.expected) {
      ASSERT_TRUE(predicate.has_value()) << predicate.error().text();
      EXPECT_EQ(*predicate, *c.expected);
    } else {
      ASSERT_FALSE(predicate.has_value());
      EXPECT_EQ(predicate.error().text(), c.message);
    }
  }
}

// The matchers turn a name into its position. An unknown kind is an error, whereas an unknown
// field key gets the position after the last known one, which fits the skipping of extra keys.
TEST(SubsetFilterReader, MatchesNames) {
  EXPECT_EQ(visit_predicate_kind_variant("type"), 0u);
  EXPECT_EQ(visit_predicate_kind_variant_bytes("hide-isolated"), 5u);
  // Matching is case-sensitive, and the refusal lists all six kinds.
  auto bad = visit_predicate_kind_variant_bytes("Relation");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "unknown variant `Relation`, " + kSixKinds);

  // The first five are the fields in array order. "label" is not one of them and must give 5, the
  // position that stands for unknown keys.
  const std::vector<std::string> range = {"field",           "min",  "max", "include_null",
                                          "include_missing", "label"};
  // The index in the list doubles as the expected position, so the list must stay in field order
  // with the unknown key last.
  for (std::size_t i = 0; i < range.size(); ++i) {
    EXPECT_EQ(visit_numeric_range_field(range[i]), i) << range[i];
    EXPECT_EQ(visit_numeric_range_field_bytes(range[i]), i) << range[i];
  }
  EXPECT_EQ(visit_missing_predicate_field("field"), 0u);
  EXPECT_EQ(visit_missing_predicate_field("include_null"), 1u);
  EXPECT_EQ(visit_missing_predicate_field("include_missing"), 2u);
  // `min` belongs to the numeric range only; for this predicate it is an unknown key and falls
  // just past the three known ones.
  EXPECT_EQ(visit_missing_predicate_field("min"), 3u);
  EXPECT_EQ(visit_filter_arg_field("id"), 0u);
  EXPECT_EQ(visit_filter_arg_field("enabled"), 1u);
  EXPECT_EQ(visit_filter_arg_field("predicate"), 2u);
  // `kind` is a key of the predicate, not of the filter around it, so it counts as unknown here.
  EXPECT_EQ(visit_subset_filter_field_string("kind"), 3u);
}

TEST(SubsetFilterReader, ReadsFromTextWithPositions) {
  // A request body read from text: the caller places the error where the reader stopped.
  json::TextSource text(R"([{"id":"f","predicate":{"kind":"type"}}])");
  auto read = read_subset_filters(text);
  ASSERT_FALSE(read.has_value());
  // `fix` adds the position at which the source stands. Column 40 is the closing bracket of the
  // list, the last character of the text, although the predicate lacking `node_types` already ends
  // at column 38.
  EXPECT_EQ(text.fix(read.error()).text(), "missing field `node_types` at line 1 column 40");
}

}  // namespace
}  // namespace subset_filter_reader_tests
}  // namespace tarnel::server
