/*
 * Feeds JSON text to the readers for render and export request bodies, render settings and render
 * sources, and compares the decoded value or the refusal's message. The body tests join a fixed
 * run of capture keys with the keys under test and pass the whole text to a body reader. The
 * format, theme and source tests call value readers through a helper that puts them at the start
 * of a text and adds a position to errors lacking one. One test starts from already gathered
 * entries, and the last calls the name and key matchers directly. Tables of named cases put the
 * case name into a failure's trace.
 */
#include "visual-cli/request/render_settings_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/base/json/text_source.h"

namespace tarnel::server {
namespace render_settings_reader_tests {
namespace {

namespace json = engine::json;

// The refusal's text, or a marker that no refusal came.
template <class R>
std::string refusal_text(const R& result) {
  // Calling error() on an accepted result is undefined, so acceptance is turned into a text no
  // expectation uses. A name accepted by mistake then shows up as a plain string mismatch.
  return result.has_value() ? std::string("<accepted>") : result.error().text();
}

// The members stand without their braces so that other keys can be joined before or after them. A
// case that adds one of these keys again produces a duplicate.
const char* const kCapture =
    R"("scope":"visible","expected":{"generation":"g","revision":"3"},"subset_revision":"2")";

// Takes the settings as raw JSON members, so a case can write what a JSON builder would not
// produce, such as one key twice. For "width":-1 the result is the capture keys, a comma,
// "width":-1 and the closing brace. Empty settings add no comma, since a trailing comma would
// break the JSON.
std::string render_body(std::string_view settings) {
  std::string body = std::string("{") + kCapture;
  if (!settings.empty()) body += "," + std::string(settings);
  return body + "}";
}

// Expected values start from a default-constructed struct and set just what the case is about.
// Comparing the full struct afterwards also shows that the remaining settings kept their defaults.
visual::RenderOutputSettings settings_with(
    std::function<void(visual::RenderOutputSettings&)> change) {
  // Each call changes its own local copy, so table rows cannot influence one another.
  visual::RenderOutputSettings settings;
  change(settings);
  return settings;
}

// The body holds the capture keys and nothing else, so the settings checked here come from
// defaults alone.
TEST(RenderOutputRequestBody, ReadsTheCaptureAndTheSettingsWithTheirDefaults) {
  auto body = deserialize_render_output_request_from_json(render_body(""));
  ASSERT_TRUE(body.has_value()) << body.error().text();
  EXPECT_EQ(body->capture, (visual::CaptureOutputRequest{visual::OutputScope::Visible,
                                                         visual::RevisionStamp{"g", "3"}, "2"}));
  // An absent digest stays an empty optional, which is different from a digest holding an empty
  // string.
  EXPECT_FALSE(body->preview_digest.has_value());
  // The defaults are written out as literals on purpose of coverage: the tables below build
  // expectations from the struct itself, so a default changed in both struct and reader would pass
  // there and fail here.
  EXPECT_EQ(body->settings.format, visual::ImageFormat::Svg);
  EXPECT_EQ(body->settings.width, 2000u);
  EXPECT_EQ(body->settings.height, 1250u);
  EXPECT_EQ(body->settings.seed, 0u);
  EXPECT_EQ(body->settings.theme, visual::RenderTheme::Dark);
  EXPECT_EQ(body->settings.kernel, visual::LayoutKernel::Auto);
}

// A name may be given as a string or as an object with that name as its single key. In this body
// both null and {} are accepted under the name, while deserialize_image_format_from_json, reading
// straight from text, refuses {"png":{}}. The two behaviours are pinned by separate tests and
// should not be merged.
TEST(RenderOutputRequestBody, ReadsEachSetting) {
  using visual::RenderOutputSettings;
  struct Case {
    std::string name;
    std::string settings;
    RenderOutputSettings expected;
  };
  const Case cases[] = {
      {"png with null under the name", R"("format":{"png":null})",
       settings_with([](RenderOutputSettings& s) { s.format = visual::ImageFormat::Png; })},
      {"png with an empty object under the name", R"("format":{"png":{}})",
       settings_with([](RenderOutputSettings& s) { s.format = visual::ImageFormat::Png; })},
      {"every key", R"("kernel":"force","theme":"light","seed":9,"height":200,"width":10)",
       settings_with([](RenderOutputSettings& s) {
         // The text lists the keys in the reverse of their numbering in the last test, from kernel
         // (5) down to width (1), so the case also shows that key order does not matter.
         s.kernel = visual::LayoutKernel::Force;
         s.theme = visual::RenderTheme::Light;
         s.seed = 9;
         s.height = 200;
         s.width = 10;
       })},
      {"the largest u32", R"("width":4294967295)",
       settings_with([](RenderOutputSettings& s) { s.width = 4294967295u; })},
      {"a key nothing declares", R"("dpi":300,"format":"svg")", RenderOutputSettings{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = deserialize_render_output_request_from_json(render_body(c.settings));
    // ASSERT leaves the test function on failure, which protects the dereference below but also
    // means that later rows do not run after a failing one.
    ASSERT_TRUE(body.has_value()) << body.error().text();
    // For the row with "dpi" the expected value is the plain default, so equality shows that the
    // undeclared key was skipped without disturbing the settings.
    EXPECT_EQ(body->settings, c.expected);
  }

  // The digest is a member of the body beside the settings, so the table above, which compares
  // settings alone, would not notice it.
  auto digest =
      deserialize_render_output_request_from_json(render_body(R"("preview_digest":"abc")"));
  ASSERT_TRUE(digest.has_value()) << digest.error().text();
  EXPECT_EQ(digest->preview_digest, "abc");
}

TEST(RenderOutputRequestBody, Refuses) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // The wording tells two failures apart: a number of the right kind outside the range is an
  // "invalid value", a wrong kind is an "invalid type". So 4294967296, one above the largest u32,
  // gives the first and 2000.5 the second. Names match by exact case, hence PNG and Dark are
  // refused. The repeated subset_revision comes from render_body, which already supplies that key
  // with "2" before the case adds "5".
  const Case cases[] = {
      {"a value under the format's name", render_body(R"("format":{"png":1})"),
       "invalid type: integer `1`, expected unit"},
      {"an empty format object", render_body(R"("format":{})"),
       "invalid value: map, expected map with a single key"},
      {"two names", render_body(R"("format":{"png":null,"svg":null})"),
       "invalid value: map, expected map with a single key"},
      {"a negative width", render_body(R"("width":-1)"),
       "invalid value: integer `-1`, expected u32"},
      {"a width above the range", render_body(R"("width":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"a fractional height", render_body(R"("height":2000.5)"),
       "invalid type: floating point `2000.5`, expected u32"},
      {"a null seed", render_body(R"("seed":null)"), "invalid type: null, expected u32"},
      {"a capitalised format", render_body(R"("format":"PNG")"),
       "unknown variant `PNG`, expected `svg` or `png`"},
      {"an unknown theme", render_body(R"("theme":"Dark")"),
       "unknown variant `Dark`, expected `dark` or `light`"},
      {"a null theme", render_body(R"("theme":null)"),
       "invalid type: null, expected string or map"},
      {"an unknown kernel", render_body(R"("kernel":"sim")"),
       "unknown variant `sim`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`"},
      {"a setting given twice", render_body(R"("width":300,"width":400)"),
       "duplicate field `width`"},
      {"a capture key given twice", render_body(R"("subset_revision":"5")"),
       "duplicate field `subset_revision`"},
      {"no capture", R"({"format":"png"})", "missing field `scope`"},
      {"a digest that is no string", render_body(R"("preview_digest":1)"),
       "invalid type: integer `1`, expected a string"},
      {"not an object", "[1]", "invalid type: sequence, expected struct RenderOutputRequest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = deserialize_render_output_request_from_json(c.body);
    ASSERT_FALSE(body.has_value());
    // The message is compared without its position, so the expected texts do not depend on the
    // length of kCapture. That a position exists is checked separately.
    EXPECT_EQ(body.error().message, c.message);
    EXPECT_TRUE(body.error().has_position());
  }
}

// The reader takes the entries it recognises out of the caller's list and leaves the others in
// place. Of theme, scope and seed, two are consumed and scope remains for whoever reads the list
// next.
TEST(RenderOutputSettings, ReadsOnlyItsKeysFromTheGathered) {
  json::Content::Entries collection{{"theme", json::Content("light")},
                                    {"scope", json::Content("visible")},
                                    {"seed", json::Content(json::Number::from_u64(4))}};
  // The list itself is passed, not a copy, because the checks on what is left look at the same
  // object.
  auto settings = deserialize_render_output_settings_from_flat(collection);
  ASSERT_TRUE(settings.has_value()) << settings.error().text();
  EXPECT_EQ(settings->theme, visual::RenderTheme::Light);
  EXPECT_EQ(settings->seed, 4u);
  // The size must be asserted first; indexing an emptied list would be undefined.
  ASSERT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection[0].first, "scope");
}

TEST(ExportOutputRequestBody, ReadsTheFormatAndTheCapture) {
  // The array under "x" belongs to no known key, so the reader has to step over a nested value and
  // still finish the object.
  auto body = deserialize_export_output_request_from_json(
      std::string("{") + kCapture + R"(,"format":"csv-edges","include_identity":true,"x":[]})");
  ASSERT_TRUE(body.has_value()) << body.error().text();
  EXPECT_EQ(body->format, visual::ExportFormat::CsvEdges);
  EXPECT_TRUE(body->include_identity);
  EXPECT_EQ(body->capture.subset_revision, "2");

  // Here the format and digest come before the capture keys, the format is in its object form, and
  // include_identity is left out to show that it defaults to false.
  auto named = deserialize_export_output_request_from_json(
      std::string("{") + R"("format":{"gexf":null},"preview_digest":"d",)" + kCapture + "}");
  ASSERT_TRUE(named.has_value()) << named.error().text();
  EXPECT_EQ(named->format, visual::ExportFormat::Gexf);
  EXPECT_FALSE(named->include_identity);
  EXPECT_EQ(named->preview_digest, "d");
}

TEST(ExportOutputRequestBody, Refuses) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // Left without a closing brace: a row appends either "}" alone or a comma, its members and the
  // brace.
  const std::string open = std::string("{") + kCapture;
  // The format is required for an export, unlike in a render body, where it falls back to Svg. It
  // is also read directly from the text here, so {"json":{}} fails on the map and null fails as
  // "expected value". A second format is refused even though both names are valid.
  const Case cases[] = {
      {"no format", open + "}", "missing field `format`"},
      {"an unknown format", open + R"(,"format":"xml"})",
       "unknown variant `xml`, expected one of `graphml`, `gexf`, `csv`, `csv-edges`, `json`"},
      {"an empty object under the format's name, read from text",
       open + R"(,"format":{"json":{}}})", "invalid type: map, expected unit"},
      {"a null format, read from text", open + R"(,"format":null})", "expected value"},
      {"null identity flag", open + R"(,"format":"csv","include_identity":null})",
       "invalid type: null, expected a boolean"},
      {"the format twice", open + R"(,"format":"csv","format":"json"})",
       "duplicate field `format`"},
      {"no capture scope", R"({"format":"csv"})", "missing field `scope`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = deserialize_export_output_request_from_json(c.body);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().message, c.message);
  }
}

// A reader at the start of one JSON value; errors get the position where the reader stood.
template <class Read>
auto read_text(std::string_view text, Read read) -> decltype(read(std::declval<json::Source&>())) {
  // The helper does not itself check what follows the value, so it tests a reader in the middle of
  // a text as well as at its end.
  json::TextSource source(text);
  auto value = read(source);
  // An error that already carries a position keeps it; fixing it again here could replace the
  // place of the fault with the place where reading stopped.
  if (!value && !value.error().has_position()) {
    return std::unexpected(source.fix(std::move(value).error()));
  }
  return value;
}

TEST(ImageFormatAndThemeFromJson, ReadNamesAndTheirObjectForm) {
  // Comparing the result directly with a value is enough: a refusal compares unequal, so no
  // separate success check is needed before it.
  EXPECT_EQ(read_text(R"("png")", deserialize_image_format_from_json), visual::ImageFormat::Png);
  EXPECT_EQ(read_text(R"({"svg":null})", deserialize_image_format_from_json),
            visual::ImageFormat::Svg);
  EXPECT_EQ(read_text(R"("light")", deserialize_theme_from_json), visual::RenderTheme::Light);
  EXPECT_EQ(read_text(R"( {"dark" : null} )", deserialize_theme_from_json),
            visual::RenderTheme::Dark);

  struct Case {
    std::string name;
    std::string text;
    // Selects which of the two readers the row runs through, true for the theme and false for the
    // image format.
    bool theme;
    std::string message;
  };
  // Columns count from 1 and show how far reading had come. "gif" with its quotes is five
  // characters, so its refusal stands at column 5, and "blue" at column 6. In {"png":{}} the colon
  // is the seventh character and the map behind it is not yet consumed, giving column 7.
  const Case cases[] = {
      {"unknown format", R"("gif")", false,
       "unknown variant `gif`, expected `svg` or `png` at line 1 column 5"},
      {"unknown theme", R"("blue")", true,
       "unknown variant `blue`, expected `dark` or `light` at line 1 column 6"},
      {"a value under the name", R"({"png":{}})", false,
       "invalid type: map, expected unit at line 1 column 7"},
      {"a number", "1", false, "expected value at line 1 column 1"},
      {"null", "null", true, "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two readers return different result types, so the error is carried out of the branches
    // in one variable. It is filled by the time it is read, since the ASSERTs leave the test if a
    // reader accepted the text.
    std::optional<json::DecodeError> error;
    if (c.theme) {
      auto theme = read_text(c.text, deserialize_theme_from_json);
      ASSERT_FALSE(theme.has_value());
      error = theme.error();
    } else {
      auto format = read_text(c.text, deserialize_image_format_from_json);
      ASSERT_FALSE(format.has_value());
      error = format.error();
    }
    EXPECT_EQ(error->text(), c.message);
  }
}

// The tag may stand anywhere in an object, so keys met before it have to be kept until the kind is
// known; the cypher row puts limit before it and an expand row puts it last.
TEST(RenderSourceFromJson, ReadsTheFourKinds) {
  using visual::RenderSource;
  struct Case {
    std::string name;
    std::string text;
    RenderSource expected;
  };
  visual::CypherRequest query;
  query.query = "MATCH (n) RETURN n";
  query.limit = 5;
  // In array form the tag comes first and the fields follow in the order node_type, relationship,
  // direction, limit. ["expand","P",null,{"out":null}] therefore gives P, no relationship and Out,
  // and the omitted limit stays empty.
  const Case cases[] = {
      {"meta ignores other keys", R"({"type":"meta","extra":[1,{}]})",
       RenderSource{RenderSource::Meta{}}},
      {"live view", R"({"type":"live-view"})", RenderSource{RenderSource::LiveView{}}},
      {"cypher", R"({"limit":5,"type":"cypher","query":"MATCH (n) RETURN n"})",
       RenderSource{query}},
      {"expand with its defaults, tag last", R"({"node_type":"Person","type":"expand"})",
       RenderSource{visual::ExpandSource{"Person", std::nullopt, visual::EdgeDirection::Both,
                                         std::nullopt}}},
      {"expand with every key and one it skips",
       R"({"type":"expand","node_type":"P","relationship":"KNOWS","direction":"in",)"
       R"("limit":3,"note":true})",
       RenderSource{visual::ExpandSource{"P", "KNOWS", visual::EdgeDirection::In, 3}}},
      {"expand with nulls", R"({"type":"expand","node_type":"P","relationship":null,"limit":null})",
       RenderSource{
           visual::ExpandSource{"P", std::nullopt, visual::EdgeDirection::Both, std::nullopt}}},
      {"expand as an array", R"(["expand","P",null,{"out":null}])",
       RenderSource{
           visual::ExpandSource{"P", std::nullopt, visual::EdgeDirection::Out, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = read_text(c.text, deserialize_render_source_from_json);
    ASSERT_TRUE(source.has_value()) << source.error().text();
    EXPECT_EQ(*source, c.expected);
  }
}

TEST(RenderSourceFromJson, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Array lengths in the messages count the elements after the tag: ["expand"] has length 0, and
  // the six-element row has length 5. Null is refused for the direction, although relationship and
  // limit take it as absent.
  const Case cases[] = {
      {"not an object", R"("meta")",
       "invalid type: string \"meta\", expected internally tagged enum RenderSource"},
      {"no type", R"({"node_type":"P"})", "missing field `type`"},
      {"an unknown kind", R"({"type":"Meta"})",
       "unknown variant `Meta`, expected one of `meta`, `cypher`, `expand`, `live-view`"},
      {"a kind that is no string", R"({"type":1})",
       "invalid type: integer `1`, expected variant identifier"},
      {"expand without a node type", R"({"type":"expand"})", "missing field `node_type`"},
      {"expand with a key twice", R"({"type":"expand","node_type":"P","limit":1,"limit":2})",
       "duplicate field `limit`"},
      {"expand with a null direction", R"({"type":"expand","node_type":"P","direction":null})",
       "invalid type: null, expected string or map"},
      {"expand with an unknown direction", R"({"type":"expand","node_type":"P","direction":"up"})",
       "unknown variant `up`, expected one of `out`, `in`, `both`"},
      {"expand as an empty array", R"(["expand"])",
       "invalid length 0, expected struct ExpandSource with 4 elements"},
      {"expand as a long array", R"(["expand","P",null,"in",1,2])",
       "invalid length 5, expected 4 elements in sequence"},
      {"cypher without a query", R"({"type":"cypher"})", "missing field `query`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = read_text(c.text, deserialize_render_source_from_json);
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(source.error().message, c.message);
  }
}

TEST(RenderSettingsNames, MatchNamesAndNumberKeys) {
  EXPECT_EQ(visit_image_format_variant("svg"), visual::ImageFormat::Svg);
  EXPECT_EQ(visit_image_format_variant_bytes("png"), visual::ImageFormat::Png);
  EXPECT_EQ(refusal_text(visit_image_format_variant_bytes("PNG")),
            "unknown variant `PNG`, expected `svg` or `png`");
  EXPECT_EQ(visit_theme_variant("light"), visual::RenderTheme::Light);
  EXPECT_EQ(refusal_text(visit_theme_variant_bytes("dim")),
            "unknown variant `dim`, expected `dark` or `light`");
  EXPECT_EQ(visit_export_format_variant("csv-edges"), visual::ExportFormat::CsvEdges);
  EXPECT_EQ(refusal_text(visit_export_format_variant("csv_edges")),
            "unknown variant `csv_edges`, expected one of `graphml`, `gexf`, `csv`, `csv-edges`, "
            "`json`");
  // The number is the kind's place in the list that the refusal prints, counted from zero: meta 0,
  // cypher 1, expand 2, live-view 3.
  EXPECT_EQ(visit_render_source_type_variant("live-view"), 3u);
  EXPECT_EQ(visit_render_source_type_variant("expand"), 2u);
  EXPECT_EQ(refusal_text(visit_render_source_type_variant("view")),
            "unknown variant `view`, expected one of `meta`, `cypher`, `expand`, `live-view`");

  // The loop index is the expected number, so the order of this array is itself the assertion.
  // "type" is not a field of the expand source and gets 4, one past limit.
  const char* expand_keys[] = {"node_type", "relationship", "direction", "limit", "type"};
  for (std::size_t i = 0; i < std::size(expand_keys); ++i) {
    SCOPED_TRACE(expand_keys[i]);
    EXPECT_EQ(visit_expand_source_field(expand_keys[i]), i);
  }
  // Same scheme for the settings: format to kernel are 0 to 5, and scope, which belongs to the
  // capture, gets the number 6 for unknown keys. The string and byte matchers must agree.
  const char* settings_keys[] = {"format", "width", "height", "seed", "theme", "kernel", "scope"};
  for (std::size_t i = 0; i < std::size(settings_keys); ++i) {
    SCOPED_TRACE(settings_keys[i]);
    EXPECT_EQ(visit_render_settings_field(settings_keys[i]), i);
    EXPECT_EQ(visit_render_settings_field_bytes(settings_keys[i]), i);
  }
}

}  // namespace
}  // namespace render_settings_reader_tests
}  // namespace tarnel::server
