#pragma once
// The agent's `render` tool: a picture drawn on the server, never a screenshot of a browser, handed
// back inside the tool result (output_tool_steps.h has the two modes).
//
//   legacy     the live view (loaded content and schema context, hidden nodes included), the
//              meta-graph or a read-only query's graph, laid out afresh by the render route's job;
//              answered [description, picture]. The description {"banners","geometry_caveat",
//              "height","links","names_shown","nodes","target","truncated","types_shown",
//              "types_total","width"} carries the three counts only when the drawing reports them;
//              its "geometry_caveat" follows the view's layout kernel read once the picture is
//              done, whatever the target
//   captured   the instance nodes of a captured scope, pinned to "expected": a preview, then the
//              final picture against the preview's digest; answered [{"filename","output_stage",
//              "preview","rendered"}, picture]. An absent "layout" is sent as "auto"
//
// A PNG is an image item ("image/png", standard Base64 with "=" fill); an SVG a text item. The
// size (200 to 8000 pixels a side, 2000 × 1250 when absent, each side apart) is the renderer's to
// check. A legacy job that failed is -32603 "render task failed: {}".

#include <memory>
#include <string_view>

#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"

namespace tarnel::server {

inline constexpr std::string_view kCypherTargetNeedsQuery =
    "`target: cypher` needs a `query`. Pass one, or use `target: live-view` to draw what is "
    "already on screen.";
inline constexpr std::string_view kSimulationIsNotAnImage =
    "`layout: simulation` hands the arrangement to the viewer's GPU, and an image has no viewer. "
    "Use the `set_layout` tool for that, or name a kernel this render can compute: auto, radial, "
    "islands, force, geo.";
inline constexpr std::string_view kCapturedImageSettings =
    "captured images use the explicit instance scope; query targets and identity mappings are not "
    "image settings";

void render(const McpToolServer& server, RenderArgs args, ToolDone done);

void render_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                 ToolDone done);

}  // namespace tarnel::server
