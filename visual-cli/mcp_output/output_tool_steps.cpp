/*
 * Turns the outcomes of the output jobs into MCP tool outcomes, with small helpers for both tool
 * modes. The two continuations fit the `done` parameter of the output jobs and share
 * output_then_stage, which runs a second blocking task on the outcome and answers through
 * ToolDone. A refusal from the job and one from the stage both pass through
 * output_failure_outcome, so they read the same.
 */
#include "visual-cli/mcp_output/output_tool_steps.h"

#include <utility>

#include "engine/base/utf8.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::server {

namespace {

// `stage(outcome, final)` yields the `OutputStageResult` of a job's outcome.
template <class Result, class Stage>
std::function<void(Result)> output_then_stage(std::string task, bool final, Stage stage,
                                              ToolDone done) {
  // The closure is not mutable, so its captured task and done are const and are copied for each
  // run.
  return [task = std::move(task), final, stage, done = std::move(done)](Result result) {
    if (!result) return done(output_failure_outcome(std::move(result).error()));
    // It is mutable so that the stage can move the picture or file out of the captured outcome
    // instead of copying it.
    auto work = [outcome = std::move(*result), final, stage]() mutable {
      return stage(std::move(outcome), final);
    };
    run_blocking(task, std::move(work),
                 std::function<void(TaskResult<OutputStageResult>)>(
                     [done](TaskResult<OutputStageResult> finished) {
                       // The outer failure is the pool's, the inner one the stage's own ApiError.
                       // The outer is tested first because *finished holds a stage result only on
                       // success.
                       if (!finished) return done(mcp_internal_error(finished.error().message));
                       if (!*finished) {
                         return done(output_failure_outcome(std::move(*finished).error()));
                       }
                       done(std::move(**finished));
                     }));
  };
}

}  // namespace

std::function<void(RenderOutputResult)> render_output_then_stage(bool final, ToolDone done) {
  return output_then_stage<RenderOutputResult>(
      "render output stage", final,
      [](RenderOutputOutcome outcome, bool final_stage) {
        return mcp_render_output_stage(std::move(outcome.output), std::move(outcome.document),
                                       final_stage);
      },
      std::move(done));
}

std::function<void(ExportOutputResult)> export_output_then_stage(bool final, ToolDone done) {
  return output_then_stage<ExportOutputResult>(
      "export output stage", final,
      [](ExportOutputOutcome outcome, bool final_stage) {
        // preview_text is not passed on: the stage works from the document tree.
        return mcp_export_output_stage(std::move(outcome.artifact), std::move(outcome.document),
                                       final_stage);
      },
      std::move(done));
}

std::optional<CallToolResult> capture_fields_without_scope(const OutputCaptureArgs& capture) {
  if (capture.scope) return std::nullopt;
  if (!capture.expected && !capture.subset_revision && !capture.preview_digest &&
      !capture.include_identity) {
    return std::nullopt;
  }
  return mcp_error_result(visual::CoreError::request(std::string(kCaptureFieldsNeedScope)));
}

visual::CaptureOutputRequest capture_request_of(ValidatedScope scope) {
  return visual::CaptureOutputRequest{scope.scope,
                                      visual::RevisionStamp{std::move(scope.expected_generation),
                                                            std::move(scope.expected_revision)},
                                      std::move(scope.subset_revision)};
}

std::string lenient_output_text(std::string bytes) {
  // For example, the bytes 61 FF 62 become "a", U+FFFD, "b", which grows the text from 3 bytes to
  // 5.
  if (engine::is_valid_utf8(bytes)) return bytes;
  return engine::utf8_lossy(bytes);
}

CallToolResult legacy_output_result(const json::Value& description, ContentItem item) {
  CallToolResult result;
  result.is_error = false;
  result.content.reserve(2);
  result.content.push_back(TextContent{json::to_json_text(description)});
  result.content.push_back(std::move(item));
  return result;
}

ToolOutcome output_failure_outcome(ApiError error) {
  if (const visual::CoreError* refusal = error.as_core()) return mcp_error_result(*refusal);
  // as_core has returned null by now, so the text is the alternative held; std::get throws on any
  // other.
  return mcp_internal_error(std::get<std::string>(std::move(error.error)));
}

}  // namespace tarnel::server
