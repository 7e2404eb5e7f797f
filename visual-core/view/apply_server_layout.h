#pragma once
// A layout request laid out by the server. The browser normally arranges the view itself with its
// live simulation (`simulation`); on request the server computes a static arrangement of the live
// view with one of its kernels (`radial`, `islands`, `force`, `geo`, or `auto` to let it choose),
// so that every client shows the same positions. The result covers the whole slot space as of the
// request's start: two 32-bit floats per slot, NaN where nothing was placed, the canvas centre at
// (0, 0).
//
// The run: the scene of the view; the geographic kernel for `geo`, and for `auto` when enough of
// the scene has coordinates; otherwise the structure the requested kernel needs (hop rings around
// a hub for radial, communities for islands, nothing for force; the automatic choice for `auto`),
// where a radial request's seed slot, when it is a scene node, is the hub, and a kernel without the
// structure it asked for gives way to force. The kernels lay out on a 2000 x 1250 frame with no
// header and seed 0, so the same view always gives the same positions.
//
// The view is read under read locks only and never changed; no lock is held while the kernel runs.
// The action code stores the result through a change committed against its base revision, so a
// layout of a view that changed meanwhile is refused at commit.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/render/layout/layout_frame.h"

namespace tarnel::visual {

class Session;

// The frame the server's layouts are computed in.
inline constexpr LayoutFrame kServerLayoutFrame{2000, 1250, 0};

// The layout of the view of `session` for `request`. A `simulation` request answers at once: no
// points, no seed, no time, nothing placed, `simulation` as kernel requested and chosen, and the
// view's slot count. A kernel's refusal (too many nodes, no coordinate for `geo`) is a request
// error with its text.
[[nodiscard]] std::expected<ServerLayout, CoreError> apply_server_layout(
    const Session& session, const LayoutRequest& request);

// The kernel's positions moved onto slots: `slots[i]` is the slot of the i-th position; a slot
// below `slot_count` gets (x - 1000, y - 625) as 32-bit floats at 2 slot and 2 slot + 1, every
// other entry of the 2 x slot_count stays NaN. Returns the points and how many slots got one.
struct SlotPoints {
  std::vector<float> points;
  std::uint32_t live_count = 0;
};
[[nodiscard]] SlotPoints server_layout_points(std::span<const LayoutPoint> positions,
                                              std::span<const std::uint32_t> slots,
                                              std::uint32_t slot_count);

}  // namespace tarnel::visual
