#include "visual-core/session/session.h"

#include <utility>

namespace tarnel::visual {

Session::Session(SessionIdentity identity, SharedView view)
    : identity_(std::move(identity)),
      meta_type_count_(view.slots.type_slots.size()),
      state_(std::move(view)) {}

std::expected<SharedState::ReadGuard, CoreError> session_read_lock(const Session& session) {
  return session.state().read();
}

std::expected<SharedState::WriteGuard, CoreError> session_write_lock(Session& session) {
  return session.state().write();
}

std::expected<RevisionStamp, CoreError> session_current_stamp(const Session& session) {
  TARNEL_TRY(auto guard, session.state().read());
  return revision_stamp_new(session.generation(), guard.view().revision);
}

std::expected<SharedView, CoreError> session_clone_view(const Session& session) {
  TARNEL_TRY(auto guard, session.state().read());
  return shared_view_clone(guard.view());
}

std::unique_ptr<Session> session_with_view(const Session& session, SharedView view) {
  return std::make_unique<Session>(session.identity(), std::move(view));
}

std::expected<LayoutKernel, CoreError> session_layout_kernel(const Session& session) {
  TARNEL_TRY(auto guard, session.state().read());
  return guard.view().layout_kernel;
}

std::expected<std::optional<std::uint32_t>, CoreError> session_type_slot_by_name(
    const Session& session, std::string_view name) {
  TARNEL_TRY(auto guard, session.state().read());
  const auto& type_slots = guard.view().slots.type_slots;
  const auto it = type_slots.find(std::string(name));
  if (it == type_slots.end()) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(it->second);
}

std::expected<bool, CoreError> session_has_type_slot(const Session& session,
                                                     std::string_view name) {
  TARNEL_TRY(auto slot, session_type_slot_by_name(session, name));
  return slot.has_value();
}

}  // namespace tarnel::visual
