/*
 * Passes rendered pictures and exported tables through the functions that turn them into tool
 * results, and compares the complete JSON. A result starts with a text item made from the caller's
 * document, extended by the stage and, where there is an output, its file name; the output itself
 * follows as a second item. Failures come in two kinds, which `outcome_of` folds into one string
 * so that tables can hold both: output text that is not UTF-8 is an internal error, and a result
 * past the ceiling is a core error.
 */
#include "visual-cli/mcp_output/output_stages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/json/writer.h"

namespace tarnel::server {
namespace output_stages_test {
namespace {

// Each successful case uses its own note, so the expected text shows that the caller's document is
// kept and only added to.
json::Value document_of(std::string note) {
  json::Object object;
  object.insert("note", json::Value(std::move(note)));
  return json::Value(std::move(object));
}

visual::RenderedOutput rendered_of(visual::ImageFormat format, std::string bytes,
                                   std::string file_name) {
  visual::RenderedOutput output;
  output.rendered.format = format;
  output.rendered.bytes = std::move(bytes);
  output.file_name = std::move(file_name);
  return output;
}

visual::ExportedOutput exported_of(std::string content) {
  visual::ExportedOutput exported;
  exported.content = std::move(content);
  exported.file_name = "visible-r3.csv";
  return exported;
}

// The result's compact text, or "failed: " and the failure's text.
std::string outcome_of(const OutputStageResult& result) {
  // A failure is either a core error or an internal one. When `as_core` gives null, the internal
  // text must be there, which is why it is dereferenced without a further check.
  if (result) {
    return json::write_compact(
        [&](json::JsonWriter& out) { return write_call_tool_result_json(out, *result); });
  }
  const visual::CoreError* refusal = result.error().as_core();
  return "failed: " +
         (refusal ? visual::core_error_display(*refusal) : *result.error().as_internal());
}

TEST(McpOutputStages, EachStageGivesItsContentItems) {
  struct Case {
    OutputStageResult result;
    std::string expected;
  };
  // The last argument chooses between `preview` and `final`. The picture's format decides the
  // second item: a PNG becomes an image in Base64, so `abcd` turns into `YWJjZA==`, while an SVG
  // goes out as plain text. An export without content yields only the description, and that has no
  // `filename`.
  const Case cases[] = {
      {mcp_render_output_stage(rendered_of(visual::ImageFormat::Png, "abcd", "visible-r3.png"),
                               document_of("p"), false),
       R"({"resultType":"complete","content":[{"type":"text","text":)"
       R"("{\"filename\":\"visible-r3.png\",\"note\":\"p\",\"output_stage\":\"preview\"}"},)"
       R"({"type":"image","data":"YWJjZA==","mimeType":"image/png"}],"isError":false})"},
      {mcp_render_output_stage(
           rendered_of(visual::ImageFormat::Svg, "<svg/>", "loaded-induced-r0.svg"),
           document_of("s"), true),
       R"({"resultType":"complete","content":[{"type":"text","text":)"
       R"("{\"filename\":\"loaded-induced-r0.svg\",\"note\":\"s\",\"output_stage\":\"final\"}"},)"
       R"({"type":"text","text":"<svg/>"}],"isError":false})"},
      {mcp_export_output_stage(std::nullopt, document_of("e"), false),
       R"({"resultType":"complete","content":[{"type":"text","text":)"
       R"("{\"note\":\"e\",\"output_stage\":\"preview\"}"}],"isError":false})"},
      {mcp_export_output_stage(exported_of("a,b\n"), document_of("f"), true),
       R"({"resultType":"complete","content":[{"type":"text","text":)"
       R"("{\"filename\":\"visible-r3.csv\",\"note\":\"f\",\"output_stage\":\"final\"}"},)"
       R"({"type":"text","text":"a,b\n"}],"isError":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_of(c.result), c.expected);
}

TEST(McpOutputStages, TextThatIsNotUtf8IsRefused) {
  struct Case {
    std::string bytes;
    std::string failure;
  };
  // FF cannot start a sequence, and five bytes stand before it, hence index 5. E2 announces three
  // bytes, but after 82 comes `A`, so two bytes are invalid from index 0; the literal is split
  // there because `A` would otherwise be read as another hex digit. C3 at the very end still waits
  // for its second byte, so that text is incomplete and not invalid.
  const Case cases[] = {
      {std::string("<svg/") + '\xFF' + ">", "invalid utf-8 sequence of 1 bytes from index 5"},
      {"\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 0"},
      {"<svg\xC3", "incomplete utf-8 byte sequence from index 4"},
  };
  // SVG text and export text have to be refused with the same words for the same bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome_of(mcp_render_output_stage(
                  rendered_of(visual::ImageFormat::Svg, c.bytes, "x.svg"), document_of("x"), true)),
              "failed: " + c.failure);
    EXPECT_EQ(outcome_of(mcp_export_output_stage(exported_of(c.bytes), document_of("x"), true)),
              "failed: " + c.failure);
  }
  EXPECT_EQ(mcp_export_output_stage(exported_of("\xFF"), document_of("x"), true).error().kind(),
            ApiError::Kind::Internal);
  // A PNG travels as Base64, whatever its bytes.
  EXPECT_TRUE(mcp_render_output_stage(rendered_of(visual::ImageFormat::Png, "\xFF\xC3", "x.png"),
                                      document_of("x"), true)
                  .has_value());
}

TEST(McpOutputStages, AResultPastTheCeilingIsRefused) {
  // The content alone already fills the ceiling, so the JSON around it is enough to push the
  // result over.
  const std::string big(kToolResultCeiling, 'a');
  const auto refused = mcp_export_output_stage(exported_of(big), document_of("x"), true);
  EXPECT_EQ(outcome_of(refused), "failed: output JSON exceeds its response ceiling");
  EXPECT_EQ(refused.error().kind(), ApiError::Kind::Core);
}

}  // namespace
}  // namespace output_stages_test
}  // namespace tarnel::server
