#pragma once
// The late-joiner sync: what a client receives when it attaches, as three frame groups sent back to
// back in this order: the session information (SESSION_INFO), the meta-graph (META_GRAPH_META,
// POINTS, LINKS) and the current shared state (SHARED_UPDATE, POINTS, LINKS) with a record that
// reports no change. Each group is numbered from 0 and ends with its own terminal frame; the three
// are never one group.
//
// Locks: the shared state is copied under the view's read lock, which is released before anything
// is encoded. The caller holds its publication lock while it builds and sends the three, so no
// shared update falls between them or overtakes the state they carry.

#include <expected>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::visual {

class Session;

// The three groups in sending order. Requires: the session holds its catalogue.
[[nodiscard]] std::expected<std::vector<FrameGroup>, CoreError> protocol_encode_late_joiner_sync(
    const Session& session);

}  // namespace tarnel::visual
