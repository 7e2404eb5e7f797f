// The preview documents and the render command's line: their keys, forms and byte limits.
#include "visual-cli/output_api/output_documents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-cli/output_api/render_command_output.h"

namespace tarnel::server {
namespace output_documents_tests {
namespace {

// A fixed preview in which only the notes vary. Each plain letter in a note adds one byte to the
// document, and the limit tests use this to steer its size.
visual::OutputPreview preview_of(std::vector<std::string> notes) {
  visual::OutputPreview preview;
  preview.stamp = visual::RevisionStamp{"g", "5"};
  preview.subset_revision = "2";
  preview.scope = visual::OutputScope::LoadedInduced;
  preview.nodes = 3;
  preview.edges = 2;
  preview.format = "png";
  preview.preview_digest = std::string(64, 'a');
  preview.notes = std::move(notes);
  return preview;
}

// The counts of shown types and names are left unset here, so tests can add them and compare both
// forms.
RenderedImageSummary summary() {
  RenderedImageSummary s;
  s.format = "png";
  s.width = 2000;
  s.height = 1250;
  s.nodes = 3;
  s.links = 2;
  s.layout_ms = 12.0;
  s.layout_kernel = visual::LayoutKernel::Radial;
  return s;
}

// Gives the keys in the order the parsed object holds them, which is alphabetical, so the expected
// lists are written in that order.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.as_object()) keys.push_back(key);
  return keys;
}

TEST(OutputDocuments, ExportPreviewWithAndWithoutIdentity) {
  auto plain = export_preview_text(preview_of({"n"}), std::nullopt);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, R"({"edges":2,"format":"png","nodes":3,"notes":["n"],"preview_digest":")" +
                        std::string(64, 'a') +
                        R"(","scope":"loaded-induced","stamp":{"generation":"g","revision":"5"},)"
                        R"("subset_revision":"2"})");
  // Edge ids come first and node handles second. With an identity the document gains one key,
  // `identity`, and its other keys stay the same.
  const ExportIdentity identity{{7, 9}, {visual::NodeHandle{"g", 1}}};
  auto with = export_preview_text(preview_of({}), identity);
  ASSERT_TRUE(with.has_value());
  // The text is parsed again so that the set of keys and the identity member can be checked
  // separately, without repeating the whole document.
  auto parsed = json::parse_value(*with);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(keys_of(*parsed),
            (std::vector<std::string>{"edges", "format", "identity", "nodes", "notes",
                                      "preview_digest", "scope", "stamp", "subset_revision"}));
  EXPECT_EQ(json::to_json_text(*parsed->as_object().find("identity")),
            R"({"edge_ids":[7,9],"nodes":[{"generation":"g","node_id":1}],"semantics":")" +
                std::string(kExportIdentitySemantics) + "\"}");
}

TEST(OutputDocuments, RenderedSummaryLeavesUnreportedCountsOut) {
  const json::Value without = serialize_rendered_image_summary_to_value(summary());
  EXPECT_EQ(json::to_json_text(without),
            R"({"banners":[],"folded":0,"format":"png","height":1250,"layout_kernel":"radial",)"
            R"("layout_ms":12.0,"links":2,"nodes":3,"truncated":false,"width":2000})");
  RenderedImageSummary counted = summary();
  // Unset and zero are different: `names_shown` set to 0 is written as 0, while the unset counts
  // above leave no key at all. JSON has no form for NaN, so the layout time becomes `null` and its
  // key stays.
  counted.types_shown = 2;
  counted.types_total = 4;
  counted.names_shown = 0;
  counted.layout_ms = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(json::to_json_text(serialize_rendered_image_summary_to_value(counted)),
            R"({"banners":[],"folded":0,"format":"png","height":1250,"layout_kernel":"radial",)"
            R"("layout_ms":null,"links":2,"names_shown":0,"nodes":3,"truncated":false,)"
            R"("types_shown":2,"types_total":4,"width":2000})");
}

TEST(OutputDocuments, RenderJobLimits) {
  const RenderPreview small{preview_of({}), summary()};
  // The picture limit is inclusive: exactly `kRenderedPictureBytes` passes and one byte more is
  // refused.
  EXPECT_TRUE(render_output_check(small, kRenderedPictureBytes).has_value());
  auto too_large = render_output_check(small, kRenderedPictureBytes + 1);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error(), "rendered output exceeds 16 MiB");

  // The note alone is as long as the ceiling, so the document is too long whatever the picture.
  // One byte of picture, or none at all, shows that the document is refused for its own size.
  const RenderPreview wordy{preview_of({std::string(kRenderDocumentCeiling, 'x')}), summary()};
  auto refused = render_output_check(wordy, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "output JSON exceeds its response ceiling");
  auto refused_body = render_preview_body(wordy, {});
  ASSERT_FALSE(refused_body.has_value());
  EXPECT_EQ(refused_body.error(), "output JSON exceeds its response ceiling");

  // The export preview is held to its own constant, but the refusal has the same words.
  auto export_refused =
      export_preview_text(preview_of({std::string(kExportPreviewCeiling, 'x')}), std::nullopt);
  ASSERT_FALSE(export_refused.has_value());
  EXPECT_EQ(export_refused.error(), "output JSON exceeds its response ceiling");
}

TEST(OutputDocuments, RenderPreviewBodyAddsTheImage) {
  const RenderPreview small{preview_of({}), summary()};
  const std::vector<std::uint8_t> picture = {'f', 'o', 'o'};
  auto body = render_preview_body(small, picture);
  ASSERT_TRUE(body.has_value());
  auto parsed = json::parse_value(*body);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(keys_of(*parsed), (std::vector<std::string>{"image_base64", "preview", "rendered"}));
  EXPECT_EQ(parsed->as_object().find("image_base64")->as_string(), "Zm9v");
}

TEST(OutputDocuments, RenderPreviewImageBudgetIsExact) {
  // Find a document and picture whose lengths add up to the budget exactly.
  const std::size_t base =
      json::to_json_text(serialize_render_preview_to_value({preview_of({""}), summary()})).size();
  // Three picture bytes become four Base64 letters, so the room left is divided into groups of
  // four and the remainder of 0 to 3 is filled by letters in the note. With 10 bytes left there
  // would be 2 groups, a picture of 6 bytes and a pad of 2, and 8 + 2 fills the room.
  const std::uint64_t groups = (kRenderPreviewImageBudget - base) / 4;
  const std::size_t pad = kRenderPreviewImageBudget - base - groups * 4;
  // A multiple of three needs no `=` padding, so the encoded length is exactly `groups * 4`.
  const std::vector<std::uint8_t> picture(groups * 3, 0x41);
  const RenderPreview exact{preview_of({std::string(pad, 'x')}), summary()};
  // Confirms the arithmetic before the real check; if the sizes did not meet the budget exactly,
  // the two results below would say nothing about the limit.
  ASSERT_EQ(json::to_json_text(serialize_render_preview_to_value(exact)).size() + groups * 4,
            kRenderPreviewImageBudget);
  auto passed = render_preview_body(exact, picture);
  ASSERT_TRUE(passed.has_value());
  // The finished body also has the keys and punctuation that join document and image, so it is
  // measured against a ceiling of its own and not against the budget.
  EXPECT_LE(passed->size(), kRenderPreviewBodyCeiling);

  // One more letter in the note, with the same picture, is the smallest step past the budget.
  const RenderPreview over{preview_of({std::string(pad + 1, 'x')}), summary()};
  auto refused = render_preview_body(over, picture);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "base64 image preview exceeds 24 MiB");
}

TEST(RenderCommandOutput, LineFormAndRounding) {
  RenderCommandOutput output;
  output.out = "x.png";
  output.format = "png";
  output.width = 2000;
  output.height = 1250;
  output.nodes = 3;
  output.links = 2;
  output.layout_ms = 12.0;
  output.layout_kernel = visual::LayoutKernel::Radial;
  output.bytes = 812;
  // The command's line keeps a fixed order of keys, starting with `out`, and does not sort them as
  // the preview documents do. It ends with a line break, which is part of the returned text.
  EXPECT_EQ(render_command_output_line(output),
            R"({"out":"x.png","format":"png","width":2000,"height":1250,"nodes":3,"links":2,)"
            R"("folded":0,"layout_ms":12.0,"layout_kernel":"radial","truncated":false,)"
            R"("banners":[],"bytes":812})"
            "\n");
  // Once set, the three counts appear between `layout_kernel` and `truncated`. The time is rounded
  // to two decimals when the line is written, so 3.14159 comes out as 3.14.
  output.types_shown = 1;
  output.types_total = 2;
  output.names_shown = 3;
  output.banners = {"cut"};
  output.layout_ms = 3.14159;
  EXPECT_EQ(render_command_output_line(output),
            R"({"out":"x.png","format":"png","width":2000,"height":1250,"nodes":3,"links":2,)"
            R"("folded":0,"layout_ms":3.14,"layout_kernel":"radial","types_shown":1,)"
            R"("types_total":2,"names_shown":3,"truncated":false,"banners":["cut"],"bytes":812})"
            "\n");

  output.layout_ms = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(render_command_output_line(output).find(R"("layout_ms":null,)"), std::string::npos);

  struct Case {
    std::string name;
    double ms;
    std::string expected;
  };
  // 0.125 can be held exactly in binary, so it is a true tie between 0.12 and 0.13, and rounding
  // away from zero gives 0.13, or -0.13 for the negative value. Rounding to the even digit would
  // give 0.12. Whole values keep their `.0`, and NaN and infinity pass through the rounding to
  // become `null`.
  const std::vector<Case> cases = {
      {"two decimals", 3.14159, "3.14"},
      {"half away from zero", 0.125, "0.13"},
      {"negative half", -0.125, "-0.13"},
      {"whole", 12.0, "12.0"},
      {"not finite", std::numeric_limits<double>::quiet_NaN(), "null"},
      {"infinite", std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(json::Value::f64(render_layout_ms_rounded(c.ms))), c.expected);
  }
}

}  // namespace
}  // namespace output_documents_tests
}  // namespace tarnel::server
