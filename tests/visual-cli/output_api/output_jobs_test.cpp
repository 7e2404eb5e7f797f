/*
 * Sends picture and table requests through the asynchronous output calls and checks the documents,
 * digests and errors that come back. A request carries the stamp and subset revision read from the
 * session when it was built, so a later state change makes it stale. A preview yields a digest,
 * and a download is accepted when it sends that digest back with the same capture and settings.
 * Promises and futures turn the callbacks into blocking calls, so the tests run as a straight
 * sequence.
 */
#include "visual-cli/output_api/output_jobs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-core/change/view_state.h"
#include "visual-core/model/view_state.h"
#include "visual-core/session/session.h"

namespace tarnel::server {
namespace output_jobs_test {
namespace {

using namespace dispatch_fixture;  // NOLINT(google-build-using-namespace)

// The small graph with Ada, Brian and Oslo loaded (Ada knows Brian, both live in Oslo).
AppState loaded_state() {
  AppState state = dispatch_fixture::small_state();
  const std::string generation = state.session->generation();
  visual::LoadNodesRequest load;
  // A handle pairs a node number with the generation of this same session. The three nodes loaded
  // here are the 3 that later tests expect in the preview and the identity list.
  for (const std::uint32_t node : {0u, 1u, 5u}) load.handles.push_back({generation, node});
  const DispatchResult loaded = dispatch_wait(state, request_of(std::move(load)));
  // EXPECT is used because ASSERT needs a function that returns void; after a failed load the
  // state is still returned and the caller goes on.
  EXPECT_TRUE(loaded.has_value()) << error_text(loaded);
  return state;
}

// Reads the stamp at the moment of the call and does not follow later changes, which the stale
// stamp test depends on.
visual::CaptureOutputRequest capture_of(const AppState& state) {
  const visual::ViewStateReport report = visual::session_view_state(*state.session).value();
  return visual::CaptureOutputRequest{visual::OutputScope::Visible, report.stamp,
                                      report.subset_revision};
}

visual::RenderOutputRequest render_of(const AppState& state) {
  visual::RenderOutputRequest request;
  request.capture = capture_of(state);
  request.settings.width = 400;
  request.settings.height = 300;
  return request;
}

visual::ExportOutputRequest export_of(const AppState& state, visual::ExportFormat format) {
  visual::ExportOutputRequest request;
  request.capture = capture_of(state);
  request.format = format;
  return request;
}

// Waits for the callback, which must be called exactly once: a second set_value throws
// std::future_error, and if the callback is destroyed uncalled, get() throws a broken promise
// error.
RenderOutputResult render_wait(const AppState& state, visual::RenderOutputRequest request,
                               bool download) {
  // std::promise can only be moved, so a shared pointer keeps the lambda copyable and the promise
  // alive for as long as a copy of the callback exists.
  auto promise = std::make_shared<std::promise<RenderOutputResult>>();
  auto future = promise->get_future();
  output_api_render(state, std::move(request), download, [promise](RenderOutputResult result) {
    promise->set_value(std::move(result));
  });
  return future.get();
}

ExportOutputResult export_wait(const AppState& state, visual::ExportOutputRequest request,
                               bool download) {
  auto promise = std::make_shared<std::promise<ExportOutputResult>>();
  auto future = promise->get_future();
  output_api_export(state, std::move(request), download, [promise](ExportOutputResult result) {
    promise->set_value(std::move(result));
  });
  return future.get();
}

// Gives a fixed text for a success instead of reading an error that is not there, so a request
// accepted by mistake shows up as a plain text mismatch.
template <class Result>
std::string failure_of(const Result& result) {
  return result ? std::string("(success)") : api_error_display(result.error());
}

// Tells three outcomes apart: success, an error that is not a core conflict, and a conflict with
// its code. The core pointer is tested first because the conflict is reached through it.
template <class Result>
std::string conflict_code_of(const Result& result) {
  if (result) return "(success)";
  const visual::CoreError* core = result.error().as_core();
  if (core == nullptr || core->as_conflict() == nullptr) return "(not a conflict)";
  return core->as_conflict()->code;
}

// Works on its own copy, so the caller's result keeps its timing. The erase is itself an
// expectation: a rendered section without layout_ms fails the test.
json::Value without_layout_time(json::Value document) {
  if (json::Value* rendered = document.as_object().find("rendered")) {
    EXPECT_TRUE(rendered->as_object().erase("layout_ms"));
  }
  return document;
}

TEST(OutputJobs, ARenderPreviewThenItsDownloadGiveTheSamePicture) {
  const AppState state = loaded_state();
  const RenderOutputResult preview = render_wait(state, render_of(state), false);
  ASSERT_TRUE(preview.has_value()) << failure_of(preview);
  const json::Object& document = preview->document.as_object();
  ASSERT_NE(document.find("preview"), nullptr);
  ASSERT_NE(document.find("rendered"), nullptr);
  // Together with the two lookups above, a size of 2 proves that the document has no further keys.
  EXPECT_EQ(document.size(), 2u);
  EXPECT_EQ(document.find("rendered")->as_object().find("format")->as_string(), "svg");
  const std::string digest = preview->output.preview.preview_digest;
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(preview->output.preview.nodes, 3u);
  EXPECT_EQ(preview->output.file_name.substr(preview->output.file_name.size() - 4), ".svg");

  // Built afresh from the unchanged state, so capture and settings equal those of the preview and
  // only the digest is added.
  visual::RenderOutputRequest download = render_of(state);
  download.preview_digest = digest;
  const RenderOutputResult downloaded = render_wait(state, download, true);
  ASSERT_TRUE(downloaded.has_value()) << failure_of(downloaded);
  EXPECT_EQ(downloaded->output.rendered.bytes, preview->output.rendered.bytes);
  // The two runs time their layouts apart; everything else in the document must match.
  EXPECT_EQ(without_layout_time(downloaded->document), without_layout_time(preview->document));
}

TEST(OutputJobs, ADownloadRefusesAMissingMalformedOrOtherDigest) {
  const AppState state = loaded_state();
  const RenderOutputResult preview = render_wait(state, render_of(state), false);
  ASSERT_TRUE(preview.has_value()) << failure_of(preview);
  std::string upper = preview->output.preview.preview_digest;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::optional<std::string> digest;
    std::uint32_t width;
    std::string failure;
    std::string code;
  };
  // The rows follow the digest through its checks: absent, then wrong in form (63 characters, one
  // short), then compared. The upper-case digest still has 64 hexadecimal characters, so it passes
  // the form check and fails the comparison, which is therefore case-sensitive. The last row sends
  // the digest of the 400 wide preview with width 401, which shows that the digest depends on the
  // settings.
  const Case cases[] = {
      {std::nullopt, 400, std::string(kPreviewDigestRequired), "(not a conflict)"},
      {std::string(63, 'a'), 400, "preview_digest must contain 64 hexadecimal characters",
       "(not a conflict)"},
      {upper, 400,
       "preview settings or captured state changed; refresh the preview before downloading",
       "preview-settings-conflict"},
      {preview->output.preview.preview_digest, 401,
       "preview settings or captured state changed; refresh the preview before downloading",
       "preview-settings-conflict"},
  };
  for (const Case& c : cases) {
    visual::RenderOutputRequest request = render_of(state);
    request.settings.width = c.width;
    request.preview_digest = c.digest;
    const RenderOutputResult refused = render_wait(state, request, true);
    EXPECT_EQ(failure_of(refused), c.failure) << c.width;
    EXPECT_EQ(conflict_code_of(refused), c.code) << c.width;
  }
}

TEST(OutputJobs, APreviewIgnoresTheDigestItCarries) {
  const AppState state = loaded_state();
  visual::RenderOutputRequest request = render_of(state);
  // This text is not 64 hexadecimal characters, so a download would refuse it; a preview succeeds
  // because the digest is not checked there.
  request.preview_digest = "nonsense";
  EXPECT_TRUE(render_wait(state, request, false).has_value());
  visual::ExportOutputRequest exported = export_of(state, visual::ExportFormat::Csv);
  exported.preview_digest = "nonsense";
  const ExportOutputResult preview = export_wait(state, exported, false);
  ASSERT_TRUE(preview.has_value()) << failure_of(preview);
  EXPECT_FALSE(preview->artifact.has_value());
}

TEST(OutputJobs, AStaleStampIsARevisionConflict) {
  const AppState state = loaded_state();
  // The request must be built before the density change, so that it holds the old stamp. Built
  // afterwards, it would match the state and no conflict would arise.
  visual::ExportOutputRequest request = export_of(state, visual::ExportFormat::Graphml);
  const DispatchResult changed = dispatch_wait(state, request_of(density(0.25f)));
  ASSERT_TRUE(changed.has_value()) << error_text(changed);
  EXPECT_EQ(conflict_code_of(export_wait(state, request, false)), "revision-conflict");
}

TEST(OutputJobs, AnExportDownloadCarriesTheFileAndThePreviewText) {
  const AppState state = loaded_state();
  visual::ExportOutputRequest request = export_of(state, visual::ExportFormat::CsvEdges);
  request.include_identity = true;
  const ExportOutputResult preview = export_wait(state, request, false);
  ASSERT_TRUE(preview.has_value()) << failure_of(preview);
  EXPECT_EQ(preview->preview_text, json::to_json_text(preview->document));
  const json::Value* identity = preview->document.as_object().find("identity");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->as_object().find("nodes")->as_array().size(), 3u);

  // The same request object is reused, so format, capture and include_identity stay as previewed
  // and the digest still matches.
  request.preview_digest = preview->document.as_object().find("preview_digest")->as_string();
  const ExportOutputResult downloaded = export_wait(state, request, true);
  ASSERT_TRUE(downloaded.has_value()) << failure_of(downloaded);
  ASSERT_TRUE(downloaded->artifact.has_value());
  EXPECT_EQ(downloaded->preview_text, preview->preview_text);
  EXPECT_TRUE(downloaded->artifact->file_name.ends_with(".csv"));
  EXPECT_FALSE(downloaded->artifact->content.empty());
  EXPECT_EQ(downloaded->artifact->preview.preview_digest, *request.preview_digest);
}

TEST(OutputJobs, AFailedTaskIsInternalAndNamesIt) {
  const ApiError thrown = join_error_message(task_failed("render output", "boom"));
  ASSERT_EQ(thrown.kind(), ApiError::Kind::Internal);
  EXPECT_EQ(*thrown.as_internal(), "blocking task `render output` failed: boom");
  const ApiError cancelled = join_error_message(task_cancelled("export output"));
  EXPECT_EQ(*cancelled.as_internal(), "blocking task `export output` was cancelled");

  auto promise = std::make_shared<std::promise<ApiError>>();
  auto future = promise->get_future();
  // The body only throws, so its return type has to be written out; it would otherwise be deduced
  // as void and not fit TaskResult<int>. The exception reaches the callback as an error holding
  // its what() text.
  run_blocking(
      "render output", []() -> int { throw std::runtime_error("drawing broke"); },
      std::function<void(TaskResult<int>)>([promise](TaskResult<int> result) {
        promise->set_value(join_error_message(result.error()));
      }));
  EXPECT_EQ(api_error_display(future.get()), "blocking task `render output` failed: drawing broke");
}

}  // namespace
}  // namespace output_jobs_test
}  // namespace tarnel::server
