/*
 * Combines the session's query deadline with its stop flag and polls both for graph work.
 */
#include "visual-core/session/work_stop.h"

#include "visual-core/session/session.h"

namespace tarnel::visual {

engine::CallDeadline session_work_stop(const Session& session) {
  const QueryTimeout timeout = session.query_timeout();
  return engine::CallDeadline{query_deadline(engine::Deadline::Clock::now(), timeout),
                              timeout.stop};
}

// Work that is both late and cancelled reports `deadline_text`, because the clock is tested first.
// Without a deadline instant, only the flag can stop it.
std::expected<void, std::string> work_stop_check(const engine::CallDeadline& stop,
                                                 std::string_view deadline_text) {
  const auto instant = stop.deadline.instant();
  if (instant && engine::Deadline::Clock::now() >= *instant) {
    return std::unexpected(std::string(deadline_text));
  }
  if (work_cancelled(stop)) return std::unexpected(std::string(kWorkCancelledText));
  return {};
}

}  // namespace tarnel::visual
