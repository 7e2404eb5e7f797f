#pragma once
// The MCP output stages: the tool results of `render` and `export_view` for an outcome of the
// output jobs (output_jobs.h). The job's document gains "output_stage" ("final" for a download,
// else "preview") and "filename" (a render always; an export only with its file), and becomes the
// first content item, as compact JSON:
//
//   render, PNG    [document text, image {"data": Base64, "mimeType": "image/png"}]
//   render, SVG    [document text, the SVG text]
//   export         [document text] for a preview, [document text, the file's text] when final
//
// So `render` returns the picture in both stages and `export_view` the file only in the final one.
// The picture and the file are moved into the result, never copied. A picture or file that is not
// UTF-8 cannot be a text item: the stage fails internally with the decoding error's text ("invalid
// utf-8 sequence of {n} bytes from index {i}", "incomplete utf-8 byte sequence from index {i}").
// The result must fit 25,165,824 bytes: past it the stage refuses with the request error "output
// JSON exceeds its response ceiling". Blocking: run on the pool.
#include <expected>
#include <optional>
#include <string>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-core/output/output_previews.h"
#include "visual-core/output/output_render.h"

namespace tarnel::server {

namespace json = engine::json;

// The tool result, or the failure: `Core` for the ceiling, `Internal` for text that is not UTF-8.
using OutputStageResult = std::expected<CallToolResult, ApiError>;

[[nodiscard]] OutputStageResult mcp_render_output_stage(visual::RenderedOutput output,
                                                        json::Value document, bool final);
[[nodiscard]] OutputStageResult mcp_export_output_stage(
    std::optional<visual::ExportedOutput> artifact, json::Value document, bool final);

}  // namespace tarnel::server
