#pragma once
// The late-joiner sync of a new socket: under the publication lock, subscribe a receiver to the
// broadcast channel and encode the session information, the meta-graph and the current view. Every
// publication lies wholly on one side of the subscription, so the socket receives exactly the
// publications committed after its snapshot, each once, in order.

#include <expected>
#include <string>

#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::server {

struct Subscription {
  BroadcastReceiver receiver;
  // SESSION_INFO; META_GRAPH_META, POINTS, LINKS; SHARED_UPDATE, POINTS, LINKS: one frame per
  // message sent.
  visual::FrameGroup frames;
};

// Blocking: runs on a pool thread. Fails with "shared publication lock is poisoned" or the
// session's error text.
[[nodiscard]] std::expected<Subscription, std::string> subscribe_and_sync(const AppState& state);

}  // namespace tarnel::server
