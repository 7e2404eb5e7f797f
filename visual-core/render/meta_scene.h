#pragma once
// The picture of the type-level meta-graph: as many of the largest node types as the canvas can
// name (one label per three grid cells below the text band), drawn in catalogue order as type
// nodes, with one link per relationship pair between two drawn types, as wide as the sum of the
// relationship counts of its pair of types against the heaviest pair. The banners say when the
// catalogue itself was cut ("showing {} of {} types", "... relationships", plain decimal); a note
// says when the canvas held fewer types than the catalogue ("top {} of {} types shown — render
// larger for all"). The scene never touches the shared view.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/render/scene.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {

// The scene of the session's meta-graph for a canvas of `width` x `height` pixels. Fails only
// when the session's information cannot be read ("shared state lock poisoned").
[[nodiscard]] std::expected<Scene, CoreError> meta_scene(const Session& session,
                                                         std::uint32_t width, std::uint32_t height);

// The same scene from a meta-graph and the session's information already read.
[[nodiscard]] Scene meta_scene_from(const MetaGraphMeta& meta, const SessionInfo& info,
                                    std::uint32_t width, std::uint32_t height);

// How many types a canvas can name: a label per three cells of 130 x 30 pixels, the top four rows
// left to the text band, at least 1.
[[nodiscard]] std::uint64_t meta_scene_capacity(std::uint32_t width, std::uint32_t height);

}  // namespace tarnel::visual
