/*
 * Draws a picture from one of several sources by turning it into a scene on a session and passing
 * that scene to `scene_draw`. The entry points differ in the session they use: a live view is
 * drawn on the running one, other sources on a private session opened on the same graph. Both then
 * meet in `render_request`, which checks the sides, builds the scene and draws. Errors that arrive
 * as `CoreError` are flattened to text on the way.
 */
#include "visual-core/output/source_render.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <variant>

#include "engine/base/debug_text.h"
#include "visual-core/change/view_state.h"
#include "visual-core/model/core_error.h"
#include "visual-core/render/draw.h"
#include "visual-core/render/meta_scene.h"
#include "visual-core/render/scene_from_view.h"
#include "visual-core/render/slice_scene.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {

namespace {

// Both bounds are accepted. Success is nullopt, and an engaged result is the refusal text.
std::optional<std::string> render_side_error(std::string_view name, std::uint32_t value) {
  if (value >= kRenderMinSide && value <= kRenderMaxSide) return std::nullopt;
  return fmt::format("{} must be between {} and {} pixels; got {}", name, kRenderMinSide,
                     kRenderMaxSide, value);
}

// The slice a request answers on `session`, and the bound of the query rows it was loaded from.
struct RenderSlice {
  GraphSliceMeta slice;
  std::optional<BoundInfo> rows;
};

std::expected<RenderSlice, std::string> render_slice_of(Session& session, Request request) {
  auto outcome = session_run_request(session, request);
  if (!outcome) return std::unexpected(core_error_display(outcome.error()));
  const SliceOutcome* slice = outcome->as<SliceOutcome>();
  // A guard on the two callers: both send requests meant to answer with a slice, so another kind
  // of answer is an internal fault, not the user's.
  if (slice == nullptr) {
    return std::unexpected(std::string(
        "internal error: a render's query or expansion answered something other than a graph "
        "slice"));
  }
  std::optional<BoundInfo> rows;
  if (slice->table) rows = slice->table->bound;
  return RenderSlice{slice->slice.slice, rows};
}

std::expected<Scene, std::string> render_scene_of(Session& session, const RenderRequest& request) {
  const auto scene_or_text =
      [](std::expected<Scene, CoreError> scene) -> std::expected<Scene, std::string> {
    if (!scene) return std::unexpected(core_error_display(scene.error()));
    return std::move(*scene);
  };
  return std::visit(
      [&](const auto& source) -> std::expected<Scene, std::string> {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, RenderSource::Meta>) {
          return scene_or_text(meta_scene(session, request.width, request.height));
        } else if constexpr (std::is_same_v<Source, CypherRequest>) {
          // Works on a copy, since the request is const, and forces the graph form:
          // `render_slice_of` refuses an answer that is not a slice.
          CypherRequest query = source;
          query.as_graph = true;
          auto slice = render_slice_of(session, Request{std::move(query)});
          if (!slice) return std::unexpected(std::move(slice.error()));
          return scene_or_text(slice_scene(session, slice->slice, std::nullopt, slice->rows));
        } else if constexpr (std::is_same_v<Source, ExpandSource>) {
          auto slot = session_type_slot_by_name(session, source.node_type);
          if (!slot) return std::unexpected(core_error_display(slot.error()));
          // Two failures are kept apart: the lookup itself failing above, and a lookup that
          // succeeds but finds no such type.
          if (!slot->has_value()) {
            return std::unexpected("this graph has no type named " +
                                   engine::quoted_text(source.node_type) +
                                   " on its meta-graph; the types it does have are listed by `GET "
                                   "/api/meta-graph`");
          }
          auto slice = render_slice_of(
              session,
              Request{ExpandRequest{**slot, source.relationship, source.direction, source.limit}});
          if (!slice) return std::unexpected(std::move(slice.error()));
          return scene_or_text(slice_scene(session, slice->slice, source.node_type));
        } else {
          // Every source not named above lands here, the live view included, so a new kind of
          // source needs its own branch.
          return scene_or_text(scene_from_view(session));
        }
      },
      request.source.source);
}

}  // namespace

std::expected<RenderedPicture, std::string> render_live_view(Session& live,
                                                             const RenderRequest& request) {
  // Queries and expansions load into the session they run on, so the live one is used for its own
  // view and nothing else.
  if (std::holds_alternative<RenderSource::LiveView>(request.source.source)) {
    return render_request(live, request);
  }
  return render_private_live_view(live.store(), live.graph(), live.query_timeout(), request);
}

std::expected<RenderedPicture, std::string> render_private_live_view(
    std::shared_ptr<engine::DirGraph> graph, std::string label, const QueryTimeout& timeout,
    const RenderRequest& request) {
  if (std::holds_alternative<RenderSource::LiveView>(request.source.source)) {
    return std::unexpected(std::string(kPrivateLiveViewText));
  }
  // The private session is held here until the drawing returns, so whatever the request loads into
  // it stays available to the renderer.
  auto session =
      session_from_graph(std::move(graph), std::move(label), timeout.secs, nullptr, timeout.stop);
  if (!session) return std::unexpected(core_error_display(session.error()));
  return render_request(**session, request);
}

std::expected<RenderedPicture, std::string> render_request(Session& session,
                                                           const RenderRequest& request) {
  if (auto error = render_side_error("width", request.width)) return std::unexpected(*error);
  if (auto error = render_side_error("height", request.height)) return std::unexpected(*error);
  auto scene = render_scene_of(session, request);
  if (!scene) return std::unexpected(std::move(scene.error()));
  DrawLimits limits;
  // The same flag that stops the session's requests also stops the drawing; the other limits keep
  // their defaults.
  limits.stop.flag = session.query_timeout().stop;
  return scene_draw(std::move(*scene), request, request.width, request.height, limits);
}

}  // namespace tarnel::visual
