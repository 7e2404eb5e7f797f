#pragma once
// Ordered publication: the only place where a prepared change of the shared view becomes visible.
// Under the publication lock a change is committed to the session, its publication encoded once as
// a SHARED_UPDATE frame group and sent on the broadcast channel, so the order of items on the
// channel is the order of commits. A socket that joins subscribes and takes its snapshot under the
// same lock (subscribe_and_sync.h), so it sees every change exactly once: in its snapshot or as an
// item after it.
//
//   publish_shared_change   a change prepared by the session (a request, a restore)
//   publish_saved_view      after a save: mark the live view saved under the view's name, or, when
//                           the exploration moved since the capture, clear a marker of that name,
//                           publish that, and report the saved-content conflict
//   publish_view_marker     after a delete: clear a marker that names the deleted view
//
// Lock order: the publication lock, then the view's lock (inside the commit), then the channel's
// (inside the send). The preparation of a change never holds the publication lock.
//
// The lock is poisoned when an exception unwinds through a held guard: every later publication,
// marker change and sync fails with "shared publication lock is poisoned", and the live view stays
// as it was.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/model/core_error.h"

namespace tarnel::server {

inline constexpr std::string_view kPublicationLockPoisoned = "shared publication lock is poisoned";

using DispatchResult = std::expected<DispatchOutcome, ApiError>;
using DispatchDone = std::function<void(DispatchResult)>;

// Holds the publication lock of a state; poisons it when an exception unwinds through the guard.
class PublicationGuard {
 public:
  // The held lock, or "shared publication lock is poisoned" (the lock is released again).
  [[nodiscard]] static std::expected<PublicationGuard, std::string> acquire(PublicationLock& lock);

  PublicationGuard(PublicationGuard&& other) noexcept;
  PublicationGuard& operator=(PublicationGuard&&) = delete;
  PublicationGuard(const PublicationGuard&) = delete;
  PublicationGuard& operator=(const PublicationGuard&) = delete;
  ~PublicationGuard();

 private:
  explicit PublicationGuard(PublicationLock& lock);
  PublicationLock* lock_;
  int unwinding_at_start_;
};

// The publication job: under the publication lock, commits `prepared` (a refusal passes through as
// `Core`), encodes and sends its SHARED_UPDATE, and answers the new stamp, the reply and the
// request id with `published` set. Blocking: runs on the caller's pool thread.
[[nodiscard]] DispatchResult publish_prepared_change(
    const AppState& state, std::expected<visual::CompletedChange, visual::CoreError> prepared);

// Runs the publication job on the blocking pool and calls `done` with its result (or `Internal`
// with the failed task's report) on a pool thread. A job that started runs to its end.
void publish_shared_change(AppState state,
                           std::expected<visual::CompletedChange, visual::CoreError> prepared,
                           DispatchDone done);

// After `saved` was stored under `named`: marks the live view saved and publishes that. When the
// session refuses the mark because the exploration changed since the capture, publishes the
// clearing of a marker of that name instead and then returns the saved-content conflict (expected
// the captured stamp, actual the stamp after the clearing); a failing clearing returns its own
// error. Blocking.
[[nodiscard]] DispatchResult publish_saved_view(const AppState& state,
                                                const visual::SavedViewRequest& named,
                                                const visual::SavedBookmark& saved,
                                                const std::optional<std::string>& request_id);

// After the saved view `named` was deleted: clears the live view's marker when it names it and
// publishes the change either way. Blocking.
[[nodiscard]] DispatchResult publish_view_marker(const AppState& state,
                                                 const visual::SavedViewRequest& named,
                                                 const std::optional<std::string>& request_id);

}  // namespace tarnel::server
