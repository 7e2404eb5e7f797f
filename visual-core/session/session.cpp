/*
 * Builds sessions and reads the live view through its lock. The readers that return plain values
 * hold the read guard until the result has been copied out, and a lock failure goes back to the
 * caller as an error. Private sessions are made from a copy of the identity and a state of their
 * own. The deadline arithmetic at the end touches no session.
 */
#include "visual-core/session/session.h"

#include <limits>
#include <utility>

namespace tarnel::visual {

// Members are initialised in the order the class declares them, so the type slots are counted
// before `view` is moved into `state_`. Declaring `state_` ahead of the count would read a
// moved-from view.
Session::Session(SessionIdentity identity, SharedView view)
    : identity_(std::move(identity)),
      meta_type_count_(view.slots.type_slots.size()),
      state_(std::move(view)) {}

// `view` is dereferenced for the count, so it must not be null.
Session::Session(SessionIdentity identity, std::shared_ptr<SharedView> view)
    : identity_(std::move(identity)),
      meta_type_count_(view->slots.type_slots.size()),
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

std::expected<std::shared_ptr<const SharedView>, CoreError> session_pin_view(
    const Session& session) {
  return session.state().pin();
}

// Copying the identity copies its shared pointers, so the new session uses the same memo, graph
// and catalogue objects as the given one.
std::unique_ptr<Session> session_with_view(const Session& session, SharedView view) {
  return std::make_unique<Session>(session.identity(), std::move(view));
}

std::unique_ptr<Session> session_with_pinned_view(const Session& session,
                                                  std::shared_ptr<const SharedView> view) {
  // The value's state never writes a view it shares (its write guard copies it first), so the
  // pinned view stays as it is.
  return std::make_unique<Session>(session.identity(),
                                   std::const_pointer_cast<SharedView>(std::move(view)));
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
  // An unknown name is a success holding an empty optional; the error side is left for a failed
  // lock.
  if (it == type_slots.end()) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(it->second);
}

std::expected<bool, CoreError> session_has_type_slot(const Session& session,
                                                     std::string_view name) {
  TARNEL_TRY(auto slot, session_type_slot_by_name(session, name));
  return slot.has_value();
}

engine::Deadline query_deadline(engine::Deadline::TimePoint now, QueryTimeout timeout) {
  using Rep = engine::Deadline::Clock::duration::rep;
  using Ratio = engine::Deadline::Clock::duration::period;
  static_assert(Ratio::num == 1 && Ratio::den == 1'000'000'000,
                "the monotonic clock counts nanoseconds");
  // The clock's reading as seconds and nanoseconds, the time-out added to each with a carry.
  if (timeout.secs == 0 && timeout.nanos == 0) return engine::Deadline::none();
  const Rep ticks = now.time_since_epoch().count();
  Rep secs = ticks / 1'000'000'000;
  Rep nanos = ticks % 1'000'000'000;
  // Division truncates toward zero, so a reading before the clock's epoch leaves a negative
  // remainder. A reading of -1 gives 0 seconds and -1 nanoseconds, which becomes -1 seconds and
  // 999,999,999 nanoseconds.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  constexpr Rep kMaxSecs = std::numeric_limits<Rep>::max() / 1'000'000'000;
  // The first test compares unsigned values, so a time-out too large for `Rep` is caught before
  // the cast. The second subtracts from the limit because adding first could overflow.
  if (timeout.secs > static_cast<std::uint64_t>(kMaxSecs) ||
      secs > kMaxSecs - static_cast<Rep>(timeout.secs)) {
    return engine::Deadline::none();
  }
  secs += static_cast<Rep>(timeout.secs);
  nanos += static_cast<Rep>(timeout.nanos);
  // Carries whole seconds out of the nanoseconds: 1.9 s plus 0.2 s gives 1 second and
  // 1,100,000,000 nanoseconds, then 2 seconds and 100,000,000.
  secs += nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  // The carry may have passed the limit again, and in the last whole second only part of the
  // nanoseconds fit. With a 64-bit `Rep` that is 9,223,372,036 seconds and at most 854,775,807
  // nanoseconds, so the product below cannot overflow.
  if (secs > kMaxSecs ||
      (secs == kMaxSecs && nanos > std::numeric_limits<Rep>::max() % 1'000'000'000)) {
    return engine::Deadline::none();
  }
  return engine::Deadline::at(
      engine::Deadline::TimePoint(engine::Deadline::Clock::duration(secs * 1'000'000'000 + nanos)));
}

}  // namespace tarnel::visual
