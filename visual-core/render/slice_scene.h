#pragma once
// The picture of a graph slice that a read-only query or an expansion answered: every slice node
// an instance circle in its type's hue (titled by its title, or its type and node index), every
// instance link between two slice nodes a thin link, the nodes of a focus type pinned so their
// labels are always drawn, and the slice's truncation banner. The scene never touches the shared
// view.

#include <expected>
#include <optional>
#include <string_view>

#include "visual-core/model/core_error.h"
#include "visual-core/model/slice.h"
#include "visual-core/render/scene.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// The scene of `slice`, with the nodes of `focus_type` pinned; `rows` is the bound of the query
// rows the slice was loaded from, whose cut the banner names. Fails only when the session's
// information cannot be read ("shared state lock poisoned").
[[nodiscard]] std::expected<Scene, CoreError> slice_scene(
    const Session& session, const GraphSliceMeta& slice, std::optional<std::string_view> focus_type,
    const std::optional<BoundInfo>& rows = std::nullopt);

// The same scene over the graph the slice came from and the session's information already read;
// the caller holds a read scope of the graph's storage.
[[nodiscard]] Scene slice_scene_from(const engine::DirGraph& graph, const SessionInfo& info,
                                     const GraphSliceMeta& slice,
                                     std::optional<std::string_view> focus_type,
                                     const std::optional<BoundInfo>& rows = std::nullopt);

}  // namespace tarnel::visual
