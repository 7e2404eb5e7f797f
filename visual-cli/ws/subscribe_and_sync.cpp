/*
 * Takes the publication lock, subscribes, encodes the snapshot and returns both, with the groups
 * flattened into one list in their order. The guard is a local, so it covers the encoding as well
 * as the subscription; releasing it between them would let a publication reach both the snapshot
 * and the receiver.
 */
#include "visual-cli/ws/subscribe_and_sync.h"

#include <utility>
#include <vector>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/dispatch/publication.h"
#include "visual-core/shared/late_joiner_sync.h"

namespace tarnel::server {

std::expected<Subscription, std::string> subscribe_and_sync(const AppState& state) {
  auto guard = PublicationGuard::acquire(*state.publication_lock);
  if (!guard) return std::unexpected(std::move(guard).error());
  BroadcastReceiver receiver = state.updates.subscribe();
  auto groups = visual::protocol_encode_late_joiner_sync(*state.session);
  if (!groups) return std::unexpected(api_error_display(api_error_from_core(groups.error())));
  visual::FrameGroup frames;
  for (visual::FrameGroup& group : *groups) {
    for (visual::Frame& frame : group) frames.push_back(std::move(frame));
  }
  return Subscription{std::move(receiver), std::move(frames)};
}

}  // namespace tarnel::server
