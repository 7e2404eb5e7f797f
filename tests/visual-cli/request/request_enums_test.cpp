/*
 * Checks how enum names in requests turn into enumerators, and the exact wording when they do not.
 * Names arrive in three ways: inside buffered JSON content, inside a JSON value tree, or as bare
 * strings and bytes passed to the `visit_` functions. Content and trees accept a plain string or
 * an object with the name as its single key, but they differ in what may stand under that key. The
 * name tables supply the spelling and the order that the error messages repeat.
 */
#include "visual-cli/request/request_enums.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace request_enums_tests {
namespace {

namespace json = engine::json;
using visual::EdgeDirection;

// A parse failure is recorded without stopping, since gtest's fatal assertions work only in
// functions returning void. The default content is then returned so that the caller still has
// something to read.
json::Content content_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content.value_or(json::Content());
}

TEST(RequestEnums, ReadsEveryNameInEveryForm) {
  for (const std::string& name : edge_direction_names().names()) {
    SCOPED_TRACE(name);
    // The expected enumerator comes from the same name table, so this loop proves that the three
    // spellings agree, not that a name means the right enumerator. The literal checks after the
    // loop pin that down.
    const auto expected = edge_direction_names().from_name(name);
    // For `out` the three texts are `"out"`, `{"out":null}` and `{"out":{}}`; content treats both
    // null and an empty map as carrying no value.
    for (const std::string& text :
         {"\"" + name + "\"", "{\"" + name + "\":null}", "{\"" + name + "\":{}}"}) {
      SCOPED_TRACE(text);
      auto direction = deserialize_direction_from_content(content_of(text));
      ASSERT_TRUE(direction.has_value()) << direction.error().text();
      ASSERT_TRUE(expected.has_value());
      EXPECT_EQ(*direction, *expected);
    }
  }
  // Comparing the result directly with an enumerator needs no `has_value` check first: a result
  // that holds an error compares unequal and fails the expectation.
  EXPECT_EQ(deserialize_direction_from_content(content_of(R"("both")")), EdgeDirection::Both);
  EXPECT_EQ(deserialize_highlight_concept_from_content(content_of(R"("selected")")),
            visual::HighlightConcept::Selected);
  EXPECT_EQ(deserialize_layout_kernel_from_content(content_of(R"({"simulation":null})")),
            visual::LayoutKernel::Simulation);
  EXPECT_EQ(deserialize_calculation_kind_from_content(content_of(R"({"weak-components":{}})")),
            visual::CalculationKind::WeakComponents);
  EXPECT_EQ(deserialize_search_mode_from_content(content_of(R"("starts-with")")),
            visual::SearchMode::StartsWith);
  // The `visit_` functions take the bare name, with no JSON quoting or object around it.
  EXPECT_EQ(visit_storage_variant_bytes("session"), visual::SavedViewStorage::Session);
  EXPECT_EQ(visit_layout_kernel_variant("geo"), visual::LayoutKernel::Geo);
}

// The order matters beyond the table itself, because refusals list the names in this same order.
TEST(RequestEnums, NamesAreListedInVariantOrder) {
  using Names = std::vector<std::string>;
  // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
  // inside the braces.
  EXPECT_EQ(edge_direction_names().names(), (Names{"out", "in", "both"}));
  EXPECT_EQ(highlight_concept_names().names(), (Names{"highlighted", "selected"}));
  EXPECT_EQ(layout_kernel_names().names(),
            (Names{"auto", "radial", "islands", "force", "geo", "simulation"}));
  EXPECT_EQ(calculation_kind_names().names(), (Names{"degree", "weak-components"}));
  EXPECT_EQ(search_mode_names().names(), (Names{"contains", "starts-with"}));
  EXPECT_EQ(view_storage_names().names(), (Names{"durable", "session"}));
  EXPECT_EQ(output_scope_names().names(), (Names{"visible", "loaded-induced"}));
}

// Each reader returns a different enum type, so small lambdas convert the success value to int and
// pass the error through. Without captures they convert to one function pointer type, which lets a
// single table drive them all.
TEST(RequestEnums, Refuses) {
  using Reader = json::DecodeResult<int> (*)(const json::Content&);
  const Reader direction = [](const json::Content& c) {
    auto r = deserialize_direction_from_content(c);
    return r ? json::DecodeResult<int>(static_cast<int>(*r)) : std::unexpected(r.error());
  };
  // `concept` is a C++ keyword, hence the longer name.
  const Reader concept_reader = [](const json::Content& c) {
    auto r = deserialize_highlight_concept_from_content(c);
    return r ? json::DecodeResult<int>(static_cast<int>(*r)) : std::unexpected(r.error());
  };
  const Reader kernel = [](const json::Content& c) {
    auto r = deserialize_layout_kernel_from_content(c);
    return r ? json::DecodeResult<int>(static_cast<int>(*r)) : std::unexpected(r.error());
  };
  const Reader calculation = [](const json::Content& c) {
    auto r = deserialize_calculation_kind_from_content(c);
    return r ? json::DecodeResult<int>(static_cast<int>(*r)) : std::unexpected(r.error());
  };
  const Reader mode = [](const json::Content& c) {
    auto r = deserialize_search_mode_from_content(c);
    return r ? json::DecodeResult<int>(static_cast<int>(*r)) : std::unexpected(r.error());
  };
  struct Case {
    std::string name;
    Reader read;
    std::string text;
    std::string message;
  };
  const std::string kernels = "one of `auto`, `radial`, `islands`, `force`, `geo`, `simulation`";
  // The checks run in a fixed order: string or map, then exactly one key, then the name, then the
  // value. So `{"up":1}` is refused for the unknown name and its bad value is never mentioned,
  // while `{"force":1}` gets as far as the value. Matching is exact, with no trimming, case
  // folding or prefixes. Two choices are worded as "`a` or `b`", longer lists as "one of".
  const Case cases[] = {
      {"direction capitalised", direction, R"("Both")",
       "unknown variant `Both`, expected one of `out`, `in`, `both`"},
      {"direction unknown in object form", direction, R"({"up":null})",
       "unknown variant `up`, expected one of `out`, `in`, `both`"},
      {"the name is matched before the value", direction, R"({"up":1})",
       "unknown variant `up`, expected one of `out`, `in`, `both`"},
      {"direction padded", direction, R"(" both")",
       "unknown variant ` both`, expected one of `out`, `in`, `both`"},
      {"kernel prefix", kernel, R"("sim")", "unknown variant `sim`, expected " + kernels},
      {"kernel value not unit", kernel, R"({"force":1})",
       "invalid type: integer `1`, expected unit"},
      {"kernel value a non-empty map", kernel, R"({"force":{"a":1}})",
       "invalid type: map, expected unit"},
      {"kernel value a list", kernel, R"({"force":[]})", "invalid type: sequence, expected unit"},
      {"two keys", kernel, R"({"force":null,"geo":null})",
       "invalid value: map, expected map with a single key"},
      {"no key", kernel, "{}", "invalid value: map, expected map with a single key"},
      {"concept null", concept_reader, "null", "invalid type: null, expected string or map"},
      {"concept number", concept_reader, "0", "invalid type: integer `0`, expected string or map"},
      {"concept list", concept_reader, R"(["selected"])",
       "invalid type: sequence, expected string or map"},
      {"concept unknown", concept_reader, R"("hovered")",
       "unknown variant `hovered`, expected `highlighted` or `selected`"},
      {"calculation unknown", calculation, R"("pagerank")",
       "unknown variant `pagerank`, expected `degree` or `weak-components`"},
      {"search mode with an underscore", mode, R"("starts_with")",
       "unknown variant `starts_with`, expected `contains` or `starts-with`"},
      {"search mode boolean", mode, "true", "invalid type: boolean `true`, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = c.read(content_of(c.text));
    ASSERT_FALSE(value.has_value());
    // The texts carry no line or column, since the readers work on content that has already been
    // parsed.
    EXPECT_EQ(value.error().text(), c.message);
  }
}

TEST(RequestEnums, ValueTreesTakeOnlyNullUnderTheName) {
  auto tree = [](std::string_view text) {
    auto v = json::parse_value(text);
    EXPECT_TRUE(v.has_value());
    return v.value_or(json::Value());
  };
  EXPECT_EQ(deserialize_calculation_kind_from_value(tree(R"("degree")")),
            visual::CalculationKind::Degree);
  EXPECT_EQ(deserialize_calculation_kind_from_value(tree(R"({"weak-components":null})")),
            visual::CalculationKind::WeakComponents);
  // Here trees are stricter than content: `{"degree":{}}` is refused, although the empty map
  // passes for `weak-components` in the content test above.
  auto empty_map = deserialize_calculation_kind_from_value(tree(R"({"degree":{}})"));
  ASSERT_FALSE(empty_map.has_value());
  EXPECT_EQ(empty_map.error().text(), "invalid type: map, expected unit");
  // The name is still checked before the value, so the wrong capital is reported and not the empty
  // map.
  auto unknown = deserialize_calculation_kind_from_value(tree(R"({"Degree":{}})"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().text(),
            "unknown variant `Degree`, expected `degree` or `weak-components`");
}

TEST(RequestEnums, ByteNamesShowInvalidUtf8AsReplacementCharacters) {
  // The byte 0xFF can never occur in UTF-8, so it must show up in messages as U+FFFD, whose
  // encoding is EF BF BD. The letters around it stay as they are.
  const std::string bad = "bo\xFFth";
  struct Case {
    std::string found;
    std::string message;
  };
  // An unexpected success turns into an empty string, which matches none of the expected messages
  // and so fails the comparison.
  const auto message = [](auto result) { return result ? std::string() : result.error().text(); };
  // The lone C3 opens a two-byte sequence that never continues, and it yields one replacement
  // character.
  const Case cases[] = {
      {message(visit_direction_variant_bytes(bad)),
       "unknown variant `bo\xEF\xBF\xBDth`, expected one of `out`, `in`, `both`"},
      {message(visit_concept_variant_bytes(bad)),
       "unknown variant `bo\xEF\xBF\xBDth`, expected `highlighted` or `selected`"},
      {message(visit_layout_kernel_variant_bytes("\xC3")),
       "unknown variant `\xEF\xBF\xBD`, expected one of `auto`, `radial`, `islands`, `force`, "
       "`geo`, `simulation`"},
      {message(visit_calculation_kind_variant_bytes(bad)),
       "unknown variant `bo\xEF\xBF\xBDth`, expected `degree` or `weak-components`"},
      {message(visit_search_mode_variant_bytes(bad)),
       "unknown variant `bo\xEF\xBF\xBDth`, expected `contains` or `starts-with`"},
      {message(visit_storage_variant_bytes(bad)),
       "unknown variant `bo\xEF\xBF\xBDth`, expected `durable` or `session`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found, c.message);

  // Content made by other input formats can carry such a name too.
  const json::Content object(json::Content::Entries{{bad, json::Content()}});
  // The whole path through an object key must give the same text as the direct call to
  // `visit_direction_variant_bytes` above.
  auto direction = deserialize_direction_from_content(object);
  ASSERT_FALSE(direction.has_value());
  EXPECT_EQ(direction.error().text(),
            "unknown variant `bo\xEF\xBF\xBDth`, expected one of `out`, `in`, `both`");
}

}  // namespace
}  // namespace request_enums_tests
}  // namespace tarnel::server
