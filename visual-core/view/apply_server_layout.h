#pragma once
// A layout request laid out by the server. The browser normally arranges the view itself with its
// live simulation (`simulation`); on request the server computes a static arrangement of the live
// view with one of its kernels (`radial`, `islands`, `force`, `geo`, or `auto` to let it choose),
// so that every client shows the same positions. The result covers the whole slot space as of the
// request's start: two 32-bit floats per slot, NaN where nothing was placed, the canvas centre at
// (0, 0).
//
// The view is read under read locks only and never changed; the action code stores the result
// through a change committed against its base revision, so a layout of a view that changed
// meanwhile is refused at commit.

#include <expected>

#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"
#include "visual-core/model/server_layout.h"

namespace tarnel::visual {

class Session;

// The layout of the view of `session` for `request`. A `simulation` request answers at once: no
// points, no seed, no time, nothing placed, `simulation` as kernel requested and chosen, and the
// view's slot count. Every other kernel runs on the view's scene; that run is not part of this
// build yet and fails with the internal error "server layout kernel {} is not available".
[[nodiscard]] std::expected<ServerLayout, CoreError> apply_server_layout(
    const Session& session, const LayoutRequest& request);

}  // namespace tarnel::visual
