/*
 * Decodes presentation settings from JSON objects and arrays and checks the filled-in defaults,
 * the refusals with their exact wording, and the numbering of the keys. A small helper parses the
 * text and hands the content tree to the decoder, so both decoding tables state only JSON and the
 * expected result.
 */
#include "visual-cli/mcp/presentation_args.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace presentation_args_tests {
namespace {

namespace json = engine::json;

// The text has to be well-formed JSON, since its content is dereferenced to call the decoder. The
// check is an EXPECT because ASSERT macros can only be used in functions returning void.
json::DecodeResult<PresentationArgs> presentation_from(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value()) << text;
  return deserialize_presentation_args_from_content(*content);
}

TEST(PresentationArgs, LeftOutSettingsTakeTheirDefaults) {
  struct Case {
    std::string name;
    std::string text;
    PresentationArgs expected;
  };
  PresentationArgs opacity;
  opacity.edge_opacity = 0.25f;
  PresentationArgs integers;
  integers.node_size_min = 3.0f;
  integers.label_density = -2.0f;
  // 1e300 lies far above the largest float, about 3.4e38, so narrowing yields infinity and the
  // decode still succeeds.
  PresentationArgs huge;
  huge.label_density = std::numeric_limits<float>::infinity();
  // Only the three values that differ from the defaults are set. The array row spells out all
  // seven, so it also pins the other defaults: hovered labels false, opacity 1, node sizes 4 and
  // 22.
  PresentationArgs listed;
  listed.label_density = 0.5f;
  listed.prioritize_selected_labels = false;
  listed.legend_visible = false;
  const Case cases[] = {
      {"empty object", "{}", PresentationArgs{}},
      {"empty array", "[]", PresentationArgs{}},
      {"one key", R"({"edge_opacity":0.25})", opacity},
      {"integers", R"({"node_size_min":3,"label_density":-2})", integers},
      {"beyond the float range", R"({"label_density":1e300})", huge},
      {"array form in key order", "[0.5,false,false,1,4,22,false]", listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = presentation_from(c.text);
    ASSERT_TRUE(args.has_value()) << args.error().text();
    EXPECT_EQ(*args, c.expected);
  }
}

TEST(PresentationArgs, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Leaving a key out is allowed, but giving it null is not, and 1 does not pass for true. Seven
  // array elements fill the struct, so the eighth is refused by length, whatever its type.
  const Case cases[] = {
      {"a key outside the seven", R"({"edge_opacity":0.25,"labels":1})",
       "unknown field `labels`, expected one of `label_density`, `prioritize_selected_labels`, "
       "`prioritize_hovered_labels`, `edge_opacity`, `node_size_min`, `node_size_max`, "
       "`legend_visible`"},
      {"a key given twice", R"({"edge_opacity":1,"edge_opacity":2})",
       "duplicate field `edge_opacity`"},
      {"a boolean for a float", R"({"node_size_min":true})",
       "invalid type: boolean `true`, expected f32"},
      {"null for a float", R"({"label_density":null})", "invalid type: null, expected f32"},
      {"a number for a boolean", R"({"legend_visible":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"eight elements", "[1,true,false,1,4,22,true,0]",
       "invalid length 8, expected 7 elements in sequence"},
      {"a string", R"("dense")",
       "invalid type: string \"dense\", expected struct PresentationArgs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = presentation_from(c.text);
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().text(), c.message);
  }
}

TEST(PresentationArgs, NumbersItsKeys) {
  const char* keys[] = {"label_density",
                        "prioritize_selected_labels",
                        "prioritize_hovered_labels",
                        "edge_opacity",
                        "node_size_min",
                        "node_size_max",
                        "legend_visible",
                        "labels"};
  // The position in `keys` is the expected number: the known keys give 0 to 6 and the unknown
  // `labels` gives 7 instead of an error. A new key therefore goes before the last entry, in the
  // order that the array form uses.
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(visit_presentation_args_field(keys[i]), i);
    EXPECT_EQ(visit_presentation_args_field_bytes(keys[i]), i);
  }
}

}  // namespace
}  // namespace presentation_args_tests
}  // namespace tarnel::server
