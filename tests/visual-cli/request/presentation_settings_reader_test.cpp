/*
 * Checks presentation settings as they arrive in request frames, either with their keys flat
 * beside `type` or nested in a `style` request next to an appearance. A frame is parsed, its
 * entries are moved into the request decoder, and the result is compared as a request kind or as a
 * refusal's full text. Key numbering and direct reading from content are checked apart from the
 * frames.
 */
#include "visual-cli/request/presentation_settings_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <variant>

#include "engine/base/json/reader.h"
#include "visual-cli/ws/ws_request.h"

namespace tarnel::server {
namespace presentation_settings_reader_tests {
namespace {

namespace json = engine::json;
using visual::PresentationSettings;
using visual::StyleRequest;

// Starts from the default settings and applies one change, so a case names only what differs. The
// parameter is a plain function pointer, which accepts a lambda only if it captures nothing.
PresentationSettings settings(void (*change)(PresentationSettings&)) {
  PresentationSettings out;
  change(out);
  return out;
}

struct Case {
  std::string name;
  std::string frame;
  std::variant<visual::Request::Kind, std::string> expected;
};

// A failing ASSERT returns from this function and so ends the table at that case; a failing EXPECT
// lets the next case run.
void run_presentation_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.frame);
    ASSERT_TRUE(content.has_value());
    // The entries are moved out, so `content` must not be read after this.
    auto decoded = deserialize_ws_request(std::move(content->entries()));
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().text(), *message);
    } else {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
      // Comparing the whole kind checks both which request was decoded and its values.
      EXPECT_EQ(decoded->kind, std::get<visual::Request::Kind>(c.expected));
    }
  }
}

TEST(PresentationSettingsReader, PresentationBodies) {
  // Absent keys keep their defaults, but an explicit null is refused, for numbers and booleans
  // alike. Integers are accepted where a float is expected, strings are not. `Edge_opacity` is
  // another key because of its capital, so its string value causes no type error.
  const Case cases[] = {
      {"no keys: the initial settings", R"({"type":"presentation"})", PresentationSettings{}},
      {"an integer size", R"({"type":"presentation","node_size_max":30})",
       settings([](PresentationSettings& s) { s.node_size_max = 30.0f; })},
      {"every key",
       R"({"type":"presentation","label_density":0.25,"prioritize_selected_labels":false,)"
       R"("prioritize_hovered_labels":true,"edge_opacity":0.5,"node_size_min":-2,)"
       R"("node_size_max":1e2,"legend_visible":false})",
       PresentationSettings{0.25f, false, true, 0.5f, -2.0f, 100.0f, false}},
      {"no range is checked here", R"({"type":"presentation","edge_opacity":7})",
       settings([](PresentationSettings& s) { s.edge_opacity = 7.0f; })},
      {"beyond the float range", R"({"type":"presentation","label_density":1e39})",
       settings([](PresentationSettings& s) {
         // 1e39 is above the largest float, about 3.4e38, and becomes infinity; the reader does
         // not refuse it.
         s.label_density = std::numeric_limits<float>::infinity();
       })},
      {"beyond the float range, negative", R"({"type":"presentation","label_density":-1e39})",
       settings([](PresentationSettings& s) {
         s.label_density = -std::numeric_limits<float>::infinity();
       })},
      // 2^60 + 2^36 + 1 lies just above the midpoint between two floats; through a double it
      // would first lose its last bit, land on the midpoint and round down to 2^60.
      {"an integer is rounded once",
       R"({"type":"presentation","edge_opacity":1152921573326323713})",
       settings([](PresentationSettings& s) { s.edge_opacity = 0x1.000002p+60f; })},
      {"a negative integer", R"({"type":"presentation","node_size_min":-3})",
       settings([](PresentationSettings& s) { s.node_size_min = -3.0f; })},
      {"a string number", R"({"type":"presentation","edge_opacity":"0.5"})",
       "invalid type: string \"0.5\", expected f32"},
      {"a null number", R"({"type":"presentation","node_size_min":null})",
       "invalid type: null, expected f32"},
      {"a boolean number", R"({"type":"presentation","node_size_min":true})",
       "invalid type: boolean `true`, expected f32"},
      {"a null boolean", R"({"type":"presentation","legend_visible":null})",
       "invalid type: null, expected a boolean"},
      {"a number for a boolean", R"({"type":"presentation","prioritize_hovered_labels":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"a key twice", R"({"type":"presentation","edge_opacity":1,"edge_opacity":1})",
       "duplicate field `edge_opacity`"},
      {"an unknown key", R"({"type":"presentation","Edge_opacity":"x"})", PresentationSettings{}},
  };
  run_presentation_cases(cases);
}

TEST(PresentationSettingsReader, StyleNestsBothRecords) {
  // Expected from the three-element appearance array below: the first slot gives `color_by` and
  // the third `color_field`, while the null and the absent fourth slot leave the defaults.
  visual::AppearanceInput folded;
  folded.color_by = visual::ChannelNameInput(std::optional<std::string>("age"));
  folded.color_field = visual::ChannelFieldInput(visual::FieldRef::property("age"));
  // Null and an absent key both give an empty optional, yet `appearance` twice is refused even
  // when both are null. A short presentation array fills fields from the front: `[0.5]` sets
  // `label_density` and leaves six defaults, while an eighth element is refused. `appearance is
  // checked` is refused for how `color_by` and `color_field` combine, not for the type of either.
  const Case cases[] = {
      {"style {}", R"({"type":"style"})", StyleRequest{}},
      {"both null", R"({"type":"style","appearance":null,"presentation":null})", StyleRequest{}},
      {"presentation as a one-element array", R"({"type":"style","presentation":[0.5]})",
       StyleRequest{std::nullopt,
                    settings([](PresentationSettings& s) { s.label_density = 0.5f; })}},
      {"presentation as a full array",
       R"({"type":"style","presentation":[0.5,false,true,0.25,1,2,false]})",
       StyleRequest{std::nullopt, PresentationSettings{0.5f, false, true, 0.25f, 1, 2, false}}},
      {"presentation as an object", R"({"type":"style","presentation":{"legend_visible":false}})",
       StyleRequest{std::nullopt,
                    settings([](PresentationSettings& s) { s.legend_visible = false; })}},
      {"presentation of eight elements",
       R"({"type":"style","presentation":[1,true,true,1,1,1,true,1]})",
       "invalid length 8, expected 7 elements in sequence"},
      {"presentation a number", R"({"type":"style","presentation":5})",
       "invalid type: integer `5`, expected struct PresentationSettings"},
      {"appearance as an array",
       R"({"type":"style","appearance":["age",null,{"kind":"property","name":"age"}]})",
       StyleRequest{folded, std::nullopt}},
      {"appearance of five elements", R"({"type":"style","appearance":[null,null,null,null,null]})",
       "invalid length 5, expected 4 elements in sequence"},
      {"appearance a string", R"({"type":"style","appearance":"age"})",
       "invalid type: string \"age\", expected struct AppearanceInput"},
      {"appearance is checked",
       R"({"type":"style","appearance":{"color_by":"a","color_field":null}})",
       "legacy and canonical appearance fields contradict each other"},
      {"appearance twice", R"({"type":"style","appearance":null,"appearance":null})",
       "duplicate field `appearance`"},
  };
  run_presentation_cases(cases);
}

TEST(PresentationSettingsReader, KeysAndContent) {
  EXPECT_EQ(visit_presentation_settings_field("label_density"), 0u);
  EXPECT_EQ(visit_presentation_settings_field("legend_visible"), 6u);
  EXPECT_EQ(visit_presentation_settings_field_bytes("node_size_min"), 4u);
  // Seven fields take 0 to 6, so 7 marks an unknown key; the byte form is case-sensitive as well.
  EXPECT_EQ(visit_presentation_settings_field_bytes("LEGEND_visible"), 7u);
  EXPECT_EQ(presentation_settings_field_from_content(json::Content("edge_opacity")), 3u);
  // A key that is not a string counts as unknown and is no error.
  EXPECT_EQ(presentation_settings_field_from_content(json::Content(true)), 7u);

  auto array = json::parse_content("[]");
  ASSERT_TRUE(array.has_value());
  // An empty array is enough because no field is required.
  EXPECT_EQ(deserialize_presentation_settings_from_content(*array).value(), PresentationSettings{});
  auto null = json::parse_content("null");
  ASSERT_TRUE(null.has_value());
  // Read directly, null is refused; as the `presentation` of a style request it is accepted as
  // absent.
  EXPECT_EQ(deserialize_presentation_settings_from_content(*null).error().text(),
            "invalid type: null, expected struct PresentationSettings");
}

}  // namespace
}  // namespace presentation_settings_reader_tests
}  // namespace tarnel::server
