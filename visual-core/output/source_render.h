#pragma once
// Drawing one render request end to end: the entry points of the render route, the command line
// and the picture tests. They run the source's query or expansion through the session's request
// runner, so they sit above both the session's changes and the renderer.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "visual-core/render/draw.h"
#include "visual-core/render/render_request.h"
#include "visual-core/session/session.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

class Session;

// The entry points (source_render.cpp, which draws through draw.h). Pictures of anything but the
// live view are drawn from a private session opened on the same graph, so a render never changes
// what the users see. Every failure is one sentence: a canvas side out of range ("{} must be
// between {} and {} pixels; got {}", the width tested first), an expand of a type the meta-graph
// lacks, a live view asked of a private session, the read dispatcher's refusal unchanged, or the
// drawing's text.

inline constexpr std::string_view kPrivateLiveViewText =
    "`live-view` draws the view of a RUNNING session, and this entry point opens a private one "
    "that "
    "has no live view to draw. Ask the running server instead: `POST /api/render` on its URL, or "
    "the MCP `render` tool.";

// The render route's entry: a live-view source is drawn from `live` itself, any other from a
// private session on its graph, with its label, query time-out and stop flag (so that a stopping
// server stops the private session's query or expansion too).
[[nodiscard]] std::expected<RenderedPicture, std::string> render_live_view(
    Session& live, const RenderRequest& request);

// The command line's entry, with no live session: a private session on `graph`, labelled `label`,
// with the query time-out given (whole seconds; a session keeps no nanoseconds) and its stop flag
// (a fresh one when it has none). Refuses a live-view source.
[[nodiscard]] std::expected<RenderedPicture, std::string> render_private_live_view(
    std::shared_ptr<engine::DirGraph> graph, std::string label, const QueryTimeout& timeout,
    const RenderRequest& request);

// Checks the canvas, builds the scene of the source on `session` and draws it, unbounded, with
// label density and edge opacity 1. A query or expansion source loads its answer into `session`'s
// view and commits it unpublished: hand those only a private session (`render_live_view` does).
[[nodiscard]] std::expected<RenderedPicture, std::string> render_request(
    Session& session, const RenderRequest& request);

}  // namespace tarnel::visual
