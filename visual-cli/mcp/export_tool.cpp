/*
 * Answers the export tool in one of two modes, chosen by whether the arguments carry a capture
 * scope. Without one, a blocking job exports the session's view, and the result is answered as a
 * description followed by the file text. With one, the scope is validated and a request goes
 * through output_api_export. The done callback is moved down the chosen path, so that path must
 * answer through it.
 */
#include "visual-cli/mcp/export_tool.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/tool_steps.h"
#include "visual-cli/mcp/view_tools.h"
#include "visual-cli/mcp_output/output_tool_steps.h"
#include "visual-cli/output_api/export_notes.h"
#include "visual-cli/output_api/output_jobs.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/output/export.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

using ViewExportOutcome = std::expected<visual::ViewExport, visual::CoreError>;

json::Value legacy_export_description(const visual::ViewExport& file) {
  json::Object description;
  description.insert("bytes", json::Value::u64(file.content.size()));
  description.insert("filename", json::Value(file.file_name));
  description.insert("format", json::Value(std::string(visual::export_format_name(file.format))));
  description.insert("nodes", json::Value::u64(file.nodes));
  json::Array notes;
  for (std::string& note : export_notes(file.format)) notes.push_back(json::Value(std::move(note)));
  description.insert("notes", json::Value(std::move(notes)));
  return json::Value(std::move(description));
}

// Failure has two layers: the outer result tells whether the task itself ran, the inner one
// whether the export succeeded. The outer must be tested first, because the inner is reachable
// only through it.
ToolOutcome legacy_export_outcome(TaskResult<ViewExportOutcome> finished) {
  if (!finished) return mcp_internal_error("export task failed: " + finished.error().message);
  if (!*finished) return mcp_error_result(finished->error());
  visual::ViewExport& file = **finished;
  // Built before the content is moved out below, since "bytes" is read from file.content.size().
  const json::Value description = legacy_export_description(file);
  return legacy_output_result(description,
                              TextContent{lenient_output_text(std::move(file.content))});
}

void legacy_export(const McpToolServer& server, visual::ExportFormat format, ToolDone done) {
  // Copies the session pointer and the format into the job, so that it holds no reference to
  // server while it waits or runs.
  auto job = [session = server.state.session, format]() {
    return visual::session_export_view(*session, format);
  };
  run_blocking("export", std::move(job),
               std::function<void(TaskResult<ViewExportOutcome>)>(
                   [done = std::move(done)](TaskResult<ViewExportOutcome> found) {
                     done(legacy_export_outcome(std::move(found)));
                   }));
}

void captured_export(const McpToolServer& server, ExportArgs args, ToolDone done) {
  auto scope = validate_output_scope(args.capture);
  if (!scope) return done(mcp_error_result(scope.error()));
  visual::ExportOutputRequest request;
  request.capture = capture_request_of(std::move(*scope));
  request.preview_digest = std::move(args.capture.preview_digest);
  request.include_identity = args.capture.include_identity;
  request.format = args.format;
  // Read before request is moved into the call. A digest marks the final call and its absence the
  // preview; the same flag goes to the export and to the step that handles its result.
  const bool final = request.preview_digest.has_value();
  output_api_export(server.state, std::move(request), final,
                    export_output_then_stage(final, std::move(done)));
}

}  // namespace

void export_view(const McpToolServer& server, ExportArgs args, ToolDone done) {
  // Runs before the mode is chosen: the legacy export reads only args.format, so capture fields
  // given without a scope would otherwise be dropped without a word.
  if (auto refusal = capture_fields_without_scope(args.capture)) return done(std::move(*refusal));
  if (args.capture.scope) return captured_export(server, std::move(args), std::move(done));
  legacy_export(server, args.format, std::move(done));
}

void export_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done) {
  decode_and_run_tool<ExportArgs>(server, call, std::move(done), &decode_export_view_args,
                                  &export_view);
}

}  // namespace tarnel::server
