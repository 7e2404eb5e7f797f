/*
 * Checks what is told about a picture or an export before it is downloaded: counts, notes,
 * refusals and the digest that ties the download to its preview. The tests open a graph of one or
 * two nodes, load it, capture a scope and pass the capture to the preview functions. A digest
 * covers the scope, the view's stamp and subset revision, the settings and the presentation, so a
 * change to one of them gives another digest. The load must come before the capture, because a
 * capture holds the view as it stood at that moment.
 */
#include "visual-core/output/output_previews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/engine/graph/io/export/external_reader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/output/output_fixture.h"

namespace tarnel::visual {
namespace output_previews_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)
using engine::export_test::python_reader_missing;
using engine::export_test::run_reader;

// ann -> bob KNOWS, bob -> ann KNOWS {type "old"} when `typed`.
std::shared_ptr<Session> two_people(bool typed = false) {
  // Edges name their ends by position in the node list, so ann must stay 0 and bob 1.
  fixtures::ContainerDescription g;
  g.nodes.push_back(node_of("Person", "ann"));
  g.nodes.push_back(node_of("Person", "bob"));
  g.edges.push_back(edge_of(0, 1, "KNOWS"));
  // The property key collides with the structural type of a relation in D3 JSON. This sets the
  // capture's relation_property_conflict; without this edge all export formats accept the graph.
  if (typed) g.edges.push_back(edge_of(1, 0, "KNOWS", {{"type", Value::string("old")}}));
  auto session = open_graph(g);
  // Loading brings in the nodes but retains no relation, so a Visible capture of this session has
  // no edges while a LoadedInduced one has them.
  load(*session, {0, 1});
  return session;
}

// The kernel stays at its default, auto. The SHA-256 test spells these values out as JSON and the
// digest test changes them one at a time, so an edit here must be carried over to both.
RenderOutputSettings png_settings() {
  RenderOutputSettings settings;
  settings.format = ImageFormat::Png;
  settings.width = 300;
  settings.height = 200;
  settings.seed = 7;
  settings.theme = RenderTheme::Light;
  return settings;
}

// A refusal is recorded as a failure and comes back as an empty string, so the calling test runs
// on. ASSERT macros cannot be used here, because they return without a value.
std::string render_digest(const CapturedOutput& output, const RenderOutputSettings& settings) {
  auto preview = output_render_preview_meta(output, settings);
  EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error());
  return preview ? preview->preview_digest : std::string();
}

// An export has no settings besides its format, so the format takes the place that the settings
// object has in a picture's digest.
std::string export_digest(const CapturedOutput& output, ExportFormat format) {
  auto preview = output_export_preview_meta(output, format);
  EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error());
  return preview ? preview->preview_digest : std::string();
}

TEST(OutputPreviews, ARenderPreviewSaysWhatThePictureHolds) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  auto preview = output_render_preview_meta(output, png_settings());
  ASSERT_TRUE(preview.has_value()) << preview.error();
  EXPECT_EQ(preview->stamp, output.stamp);
  EXPECT_EQ(preview->subset_revision, output.subset_revision);
  EXPECT_EQ(preview->scope, OutputScope::LoadedInduced);
  // LoadedInduced counts the relation ann -> bob although the load did not retain it; Visible
  // would give 0 edges here.
  EXPECT_EQ(preview->nodes, 2u);
  EXPECT_EQ(preview->edges, 1u);
  EXPECT_EQ(preview->format, "png");
  // The whole vector is compared, so order counts: the note on the scope comes first, then the one
  // on the image.
  EXPECT_EQ(preview->notes,
            (std::vector<std::string>{
                "loaded instance nodes and every source relation between them, including hidden "
                "or previously unretained relations",
                "deterministic server image; geometry is not the browser camera or simulation"}));
  // SHA-256 gives 32 bytes, written as two hexadecimal characters each. The check below accepts
  // lower case only.
  EXPECT_EQ(preview->preview_digest.size(), 64u);
  EXPECT_TRUE(std::ranges::all_of(preview->preview_digest, [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
  }));
}

TEST(OutputPreviews, RenderSettingsOutOfRangeAreRefused) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::Visible);
  // Both bounds are inclusive. Each refused size has one side out of range and the other at 400,
  // so 199 or 8001 alone must cause the refusal. The Simulation row has a valid size, so its
  // message can come only from the kernel.
  const struct {
    std::uint32_t width;
    std::uint32_t height;
    LayoutKernel kernel;
    std::string expected;
  } cases[] = {
      {199, 400, LayoutKernel::Auto, "render width and height must be between 200 and 8000"},
      {8001, 400, LayoutKernel::Auto, "render width and height must be between 200 and 8000"},
      {400, 199, LayoutKernel::Auto, "render width and height must be between 200 and 8000"},
      {400, 8001, LayoutKernel::Auto, "render width and height must be between 200 and 8000"},
      {200, 8000, LayoutKernel::Auto, "ok"},
      {8000, 200, LayoutKernel::Geo, "ok"},
      {400, 400, LayoutKernel::Simulation, "a server image requires a static layout kernel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    RenderOutputSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.kernel = c.kernel;
    auto preview = output_render_preview_meta(output, settings);
    // Success is folded into "ok", so accepted and refused rows share one comparison.
    EXPECT_EQ(preview ? std::string("ok") : preview.error(), c.expected);
  }
}

TEST(OutputPreviews, EveryRenderSettingChangesTheDigest) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const RenderOutputSettings base = png_settings();
  const std::string digest = render_digest(output, base);
  // A second capture of the unchanged view must give the same digest, otherwise a download could
  // never match its preview.
  EXPECT_EQ(render_digest(capture(*session, OutputScope::LoadedInduced), base), digest);
  // Six copies of the base, each with one field changed below, so two equal digests would point to
  // a setting that is left out of the hash.
  std::vector<RenderOutputSettings> changed(6, base);
  changed[0].seed = 8;
  changed[1].theme = RenderTheme::Dark;
  changed[2].kernel = LayoutKernel::Radial;
  changed[3].format = ImageFormat::Svg;
  changed[4].width = 301;
  changed[5].height = 201;
  std::vector<std::string> digests = {digest};
  for (const RenderOutputSettings& settings : changed)
    digests.push_back(render_digest(output, settings));
  // unique drops only adjacent repeats, hence the sort. It returns the leftover tail, which is
  // empty when all seven digests differ; with one equal pair it would begin at index 6 instead of
  // at the end.
  std::ranges::sort(digests);
  EXPECT_EQ(std::ranges::unique(digests).begin(), digests.end());
  // The scope is part of the digest too.
  EXPECT_NE(render_digest(capture(*session, OutputScope::Visible), base), digest);
}

TEST(OutputPreviews, EachExportFormatHasItsOwnDigestAndNotes) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::Visible);
  std::vector<std::string> digests;
  for (const ExportFormat format : kExportFormats) digests.push_back(export_digest(output, format));
  std::ranges::sort(digests);
  EXPECT_EQ(std::ranges::unique(digests).begin(), digests.end());

  const std::string semantics =
      "visible instance nodes and exactly their visible retained relation records";
  // Expected for GEXF and both CSV formats. GraphML keeps the properties and so has only the scope
  // note, while JSON has two notes of its own.
  const std::string projection =
      "this format carries structural columns and labels but omits arbitrary source properties";
  const struct {
    ExportFormat format;
    std::vector<std::string> notes;
  } cases[] = {
      {ExportFormat::Graphml, {semantics}},
      {ExportFormat::Gexf, {semantics, projection}},
      {ExportFormat::Csv, {semantics, projection}},
      {ExportFormat::CsvEdges, {semantics, projection}},
      {ExportFormat::Json,
       {semantics,
        "D3 JSON writes source integers as JSON numbers; use a lossless integer parser for values "
        "beyond JavaScript's safe range",
        "D3 JSON omits a genuine node property named type because that name is reserved for the "
        "structural node type"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(export_format_name(c.format));
    auto preview = output_export_preview_meta(output, c.format);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->format, export_format_name(c.format));
    EXPECT_EQ(preview->notes, c.notes);
  }
}

// Builds the hashed text by hand and hashes it with Python, so the expected value does not depend
// on the code under test. This fixes the order of the keys, the absence of spaces and the spelling
// of numbers, such as 1.0 rather than 1.
TEST(OutputPreviews, TheDigestIsSha256OfTheInputArray) {
  if (auto missing = python_reader_missing("hashlib")) GTEST_SKIP() << *missing;
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  // Generation and revision are both JSON strings, not numbers.
  const std::string stamp = R"({"generation":")" + session->generation() + R"(","revision":")" +
                            output.stamp.revision + R"("})";
  const std::string presentation =
      R"({"label_density":1.0,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,)"
      R"("edge_opacity":1.0,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true})";
  // A picture puts an object in the settings place, an export only its quoted format name.
  const struct {
    std::string settings;
    std::string digest;
  } cases[] = {
      {R"({"format":"png","width":300,"height":200,"seed":7,"theme":"light","kernel":"auto"})",
       render_digest(output, png_settings())},
      {R"("csv-edges")", export_digest(output, ExportFormat::CsvEdges)},
  };
  fixtures::FixtureDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // For the export the array reads [1,"loaded-induced",{stamp},"subset
    // revision","csv-edges",{presentation}]. One byte more or less gives another hash.
    const std::string input = R"([1,"loaded-induced",)" + stamp + ",\"" + output.subset_revision +
                              "\"," + c.settings + "," + presentation + "]";
    const auto file = dir.write("input.json", input);
    // The file is opened in binary mode so that no newline or encoding conversion touches the
    // hashed bytes. The program stands in single quotes for the shell, so its own strings need
    // double quotes.
    const auto run =
        run_reader(std::string(engine::export_test::kPython) +
                   " -c 'import sys, hashlib; "
                   "print(hashlib.sha256(open(sys.argv[1], \"rb\").read()).hexdigest())' '" +
                   file.string() + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    // Python's print ends the line, hence the added newline.
    EXPECT_EQ(run.output, c.digest + "\n");
  }
}

TEST(OutputPreviews, ADownloadMustSendBackTheSameDigest) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  auto preview = output_export_preview_meta(output, ExportFormat::Graphml);
  ASSERT_TRUE(preview.has_value());
  const std::string digest = preview->preview_digest;
  EXPECT_TRUE(output_check_preview_digest(*preview, digest).has_value());

  // Upper case still counts as well-formed hexadecimal, so it passes the format check and fails
  // only in the comparison, which is case-sensitive.
  std::string upper = digest;
  std::ranges::transform(upper, upper.begin(),
                         [](char c) { return static_cast<char>(std::toupper(c)); });
  // A digest made of digits alone would be unchanged by toupper, and the conflict expected below
  // would not occur.
  ASSERT_NE(upper, digest);
  std::string with_g = digest;
  with_g[10] = 'g';
  // The three ways to be malformed: 63 characters, 65 characters, and 64 with one outside the
  // hexadecimal range. They end as Request errors, before any comparison with the preview.
  for (const std::string& malformed : {digest.substr(0, 63), digest + "0", with_g}) {
    SCOPED_TRACE(malformed);
    auto checked = output_check_preview_digest(*preview, malformed);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), CoreErrorKind::Request);
    EXPECT_EQ(core_error_display(checked.error()),
              "preview_digest must contain 64 hexadecimal characters");
  }
  auto checked = output_check_preview_digest(*preview, upper);
  ASSERT_FALSE(checked.has_value());
  ASSERT_EQ(checked.error().kind(), CoreErrorKind::Conflict);
  const RevisionConflict& conflict = *checked.error().as_conflict();
  EXPECT_EQ(conflict.code, "preview-settings-conflict");
  EXPECT_EQ(conflict.message,
            "preview settings or captured state changed; refresh the preview before downloading");
  // Expected and actual are the same stamp, because the digests differ here and not the revisions.
  // A caller cannot tell this conflict from its stamps, only from its code.
  EXPECT_EQ(conflict.expected, preview->stamp);
  EXPECT_EQ(conflict.actual, preview->stamp);

  // A view change between preview and download gives the download another digest.
  load(*session, {0});
  // The presentation is part of the hashed array, so a new edge opacity is enough to change the
  // digest even with the same nodes loaded.
  install(*session, [](SharedView& view) { view.presentation.edge_opacity = 0.5f; });
  const CapturedOutput later = capture(*session, OutputScope::LoadedInduced);
  auto fresh = output_export_preview_meta(later, ExportFormat::Graphml);
  ASSERT_TRUE(fresh.has_value());
  auto stale = output_check_preview_digest(*fresh, digest);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().as_conflict()->code, "preview-settings-conflict");
}

TEST(OutputPreviews, JsonOfACaptureWithATopologyPropertyIsRefused) {
  auto session = two_people(true);
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  // The conflict is found when the view is captured; the JSON preview then refuses without
  // encoding anything.
  ASSERT_TRUE(output.relation_property_conflict);
  auto json = output_export_preview_meta(output, ExportFormat::Json);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error(),
            "D3 JSON cannot preserve a relation property named source, target, or type; choose "
            "GraphML to retain those properties");
  EXPECT_TRUE(output_export_preview(output, ExportFormat::Graphml).has_value());
}

TEST(OutputPreviews, AnEstimatePast16MiBIsRefusedBeforeEncoding) {
  fixtures::ContainerDescription g;
  // The text is only 500,000 bytes, yet the estimate must pass 16,777,216, which is over 33 bytes
  // for each character. The refusal therefore rests on the cautious estimate and not on the size
  // of a finished file.
  g.nodes.push_back(node_of("Person", "a", {{"bio", Value::string(std::string(500'000, 'x'))}}));
  auto session = open_graph(g);
  load(*session, {0});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  EXPECT_GT(output.encoded_estimate, 16'777'216u);
  // Formats that omit source properties are refused as well, since the estimate belongs to the
  // capture and not to a format.
  for (const ExportFormat format : kExportFormats) {
    SCOPED_TRACE(export_format_name(format));
    auto preview = output_export_preview_meta(output, format);
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error(), "export's conservative encoded size exceeds 16 MiB");
    EXPECT_EQ(output_export_preview(output, format).error(), preview.error());
  }
  // A picture does not test the estimate.
  EXPECT_TRUE(output_render_preview_meta(output, png_settings()).has_value());
}

TEST(OutputPreviews, AnExportDownloadIsNamedAfterScopeAndRevision) {
  auto session = two_people();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const std::string revision = output.stamp.revision;
  for (const ExportFormat format : kExportFormats) {
    SCOPED_TRACE(export_format_name(format));
    auto exported = output_export_preview(output, format);
    ASSERT_TRUE(exported.has_value()) << exported.error();
    EXPECT_EQ(exported->file_name,
              "loaded-induced-r" + revision + "." + std::string(export_format_extension(format)));
    // The download carries the same preview as the separate request, so the digest a client saw
    // beforehand still matches.
    EXPECT_EQ(exported->preview, *output_export_preview_meta(output, format));
    EXPECT_FALSE(exported->content.empty());
  }
  // Capturing again does not advance the revision, so only the scope part of the name changes.
  EXPECT_EQ(output_file_name(capture(*session, OutputScope::Visible), "svg"),
            "visible-r" + revision + ".svg");
}

}  // namespace
}  // namespace output_previews_tests
}  // namespace tarnel::visual
