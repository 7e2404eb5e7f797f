#include "visual-core/view/apply_server_layout.h"

#include <fmt/format.h>

#include "visual-core/session/session.h"

namespace tarnel::visual {

std::expected<ServerLayout, CoreError> apply_server_layout(const Session& session,
                                                           const LayoutRequest& request) {
  std::uint32_t slot_count = 0;
  {
    TARNEL_TRY(auto guard, session_read_lock(session));
    slot_count = guard.view().slots.next_slot;
  }
  if (request.kernel == LayoutKernel::Simulation) {
    ServerLayout layout;
    layout.meta.kernel_requested = LayoutKernel::Simulation;
    layout.meta.kernel_chosen = LayoutKernel::Simulation;
    layout.meta.seed_slot = std::nullopt;
    layout.meta.slot_count = slot_count;
    layout.meta.live_count = 0;
    layout.meta.layout_ms = 0.0;
    return layout;
  }
  return std::unexpected(CoreError::request(
      fmt::format("server layout kernel {} is not available", layout_kernel_name(request.kernel))));
}

}  // namespace tarnel::visual
