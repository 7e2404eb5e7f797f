#pragma once
// The scene of a session's live shared view: every live slot of the slot table becomes one node
// in slot order (type slots with the catalogue's counts, badges and the type fills, instance slots
// with their type's hue and their coordinate), every link between two drawn slots one link (a
// type-to-type link as wide as the relationship count of its pair of types, an instance link
// 0.5), with the opening notes, the collapsed count and the last slice's truncation banner, named
// as the last change's.
//
// The build holds the shared view's read lock and a read scope of the graph's storage throughout,
// so a commit of the view waits for it. It fails only when the lock is poisoned ("shared state
// lock poisoned"); a view with no live slot gives a scene with no nodes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/slice.h"
#include "visual-core/render/scene.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

[[nodiscard]] std::expected<Scene, CoreError> scene_from_view(const Session& session);

// An instance node of the graph: its type's hue, radius 6, weight 1, its coordinate, and its
// title, or its type name, a space and its node index when the title is empty.
[[nodiscard]] SceneNode scene_instance_node(const engine::DirGraph& graph,
                                            const std::string& node_type, std::uint32_t node_index,
                                            const std::string& title);

// The banner of the view's last change as the view's picture carries it:
// "the view's last change ({kind}) was bounded: {banner}".
[[nodiscard]] std::string scene_last_change_banner(const LastSlice& last_slice);

// Where the "drawn" line stands among the opening lines.
inline constexpr std::size_t kOpeningDrawnLine = 2;

// The first three note lines of a scene: the graph label; "tier {} · {} nodes / {} edges" with the
// detail tier and the whole graph's counts; "{} {} / {} links drawn" with the nodes drawn, the
// drawn unit ("slots drawn", "nodes") and the links drawn. Counts in grouped digits.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> scene_opening_notes(
    const Session& session, std::uint64_t nodes_drawn, std::uint64_t links_drawn,
    std::string_view unit);

// The same lines from an information record already read.
[[nodiscard]] std::vector<std::string> scene_opening_lines(const SessionInfo& info,
                                                           std::uint64_t nodes_drawn,
                                                           std::uint64_t links_drawn,
                                                           std::string_view unit);

}  // namespace tarnel::visual
