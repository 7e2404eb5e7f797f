#pragma once
// The steps that `render` and `export_view` share. Each tool has two modes, chosen by "scope":
//
//   legacy    no scope: one call, drawn or exported from the live view by the same jobs as
//             `POST /api/render` and `GET /api/export`; answered [description, picture or file],
//             not measured against the result ceiling, text turned into UTF-8 leniently (each
//             ill-formed sequence becomes U+FFFD)
//   captured  a scope: the output jobs (output_jobs.h) capture the view at "expected" and
//             describe it; a call with "preview_digest" is the final one. The MCP output stage
//             (output_stages.h) then builds the bounded result on the blocking pool
//
// Capture fields without a scope are refused before either mode runs. A refusal of the viewer
// core (a conflict included) is a tool result with "isError" true; a failed job or stage and text
// that a captured stage could not take as UTF-8 are the JSON-RPC error -32603 with their text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/mcp/output_capture_args.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/tool_steps.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/mcp_output/output_stages.h"
#include "visual-cli/output_api/output_jobs.h"
#include "visual-core/output/capture_output_request.h"

namespace tarnel::server {

inline constexpr std::string_view kCaptureFieldsNeedScope =
    "captured output fields require an explicit scope";

// The refusal of capture fields ("expected", "subset_revision", "preview_digest", or
// "include_identity" true) given without "scope"; none when the arguments are consistent.
[[nodiscard]] std::optional<CallToolResult> capture_fields_without_scope(
    const OutputCaptureArgs& capture);

[[nodiscard]] visual::CaptureOutputRequest capture_request_of(ValidatedScope scope);

// `bytes` as text: moved when they are UTF-8, else with U+FFFD for each ill-formed sequence.
[[nodiscard]] std::string lenient_output_text(std::string bytes);

// A legacy answer: the description's compact text, then `item`; not an error.
[[nodiscard]] CallToolResult legacy_output_result(const json::Value& description, ContentItem item);

// An output job's or stage's failure: `Core` is an error result, `Internal` is -32603 with its
// text.
[[nodiscard]] ToolOutcome output_failure_outcome(ApiError error);

// The continuations of the two output jobs: a failure is answered at once; an outcome goes through
// its MCP output stage on the blocking pool ("final" when the job ran for a download), whose task
// failing is -32603 with the pool's report.
[[nodiscard]] std::function<void(RenderOutputResult)> render_output_then_stage(bool final,
                                                                               ToolDone done);
[[nodiscard]] std::function<void(ExportOutputResult)> export_output_then_stage(bool final,
                                                                               ToolDone done);

}  // namespace tarnel::server
