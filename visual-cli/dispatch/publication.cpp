/*
 * Turns a prepared change of the shared view into a commit and a broadcast while a guard holds the
 * publication lock. The synchronous publishers acquire the guard, obtain the change to commit and
 * hand it to commit_and_broadcast, which takes no lock itself and relies on theirs.
 * publish_shared_change moves the same work to the blocking pool. Refusals travel as returned
 * errors, so they release the lock without poisoning it.
 */
#include "visual-cli/dispatch/publication.h"

#include <exception>
#include <memory>
#include <utility>

#include "visual-cli/server/blocking_pool.h"
#include "visual-core/change/saved_view_changes.h"
#include "visual-core/change/session_commit.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/frame_sink.h"
#include "visual-core/session/session.h"
#include "visual-core/shared/shared_update.h"

namespace tarnel::server {

// Adopts a mutex that `acquire` has already locked. The count of exceptions in flight is kept as a
// baseline: a guard built while one exception is unwinding starts at 1, and its own normal end,
// still at 1, does not poison the lock.
PublicationGuard::PublicationGuard(PublicationLock& lock)
    : lock_(&lock), unwinding_at_start_(std::uncaught_exceptions()) {}

// Emptying the source leaves one owner, so handing the guard out through std::expected unlocks the
// mutex once.
PublicationGuard::PublicationGuard(PublicationGuard&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), unwinding_at_start_(other.unwinding_at_start_) {}

PublicationGuard::~PublicationGuard() {
  if (lock_ == nullptr) return;
  // Written before the unlock, so the next `acquire` reads the flag under the same mutex.
  if (std::uncaught_exceptions() > unwinding_at_start_) lock_->poisoned = true;
  lock_->mutex.unlock();
}

std::expected<PublicationGuard, std::string> PublicationGuard::acquire(PublicationLock& lock) {
  lock.mutex.lock();
  if (lock.poisoned) {
    // No guard exists yet on this path, so the mutex is released by hand.
    lock.mutex.unlock();
    return std::unexpected(std::string(kPublicationLockPoisoned));
  }
  return PublicationGuard(lock);
}

namespace {

// Commits, encodes and sends one change. Requires: the publication lock held.
DispatchResult commit_and_broadcast(const AppState& state, visual::CompletedChange change) {
  auto committed = visual::session_commit_view(*state.session, std::move(change));
  if (!committed) return std::unexpected(api_error_from_core(std::move(committed).error()));
  visual::PublishedChange& published = *committed;
  // One group, built once: every socket writes these same frames. With no receiver the item is
  // dropped: the commit stands.
  auto frames =
      visual::protocol_encode_publication(published.publication, std::move(published.record));
  // The commit stands even so; the writer fails only on a fault.
  if (!frames) return std::unexpected(api_error_from_core(std::move(frames).error()));
  state.updates.send(visual::frame_group_share(std::move(*frames)));

  DispatchOutcome outcome;
  // Copied out first, because the whole publication is moved into the outcome below.
  outcome.stamp = published.publication.meta.stamp;
  outcome.reply = std::move(published.outcome);
  outcome.published = true;
  outcome.request_id = std::move(published.request_id);
  outcome.publication = std::move(published.publication);
  return outcome;
}

}  // namespace

DispatchResult publish_prepared_change(
    const AppState& state, std::expected<visual::CompletedChange, visual::CoreError> prepared) {
  // The lock is checked before `prepared`: with a poisoned lock the caller gets that error even
  // when the change had itself been refused.
  auto guard = PublicationGuard::acquire(*state.publication_lock);
  if (!guard) return std::unexpected(ApiError::internal(std::move(guard).error()));
  if (!prepared) return std::unexpected(api_error_from_core(std::move(prepared).error()));
  return commit_and_broadcast(state, std::move(*prepared));
}

void publish_shared_change(AppState state,
                           std::expected<visual::CompletedChange, visual::CoreError> prepared,
                           DispatchDone done) {
  run_blocking(
      "publish shared change",
      [state = std::move(state), prepared = std::move(prepared)]() mutable {
        return publish_prepared_change(state, std::move(prepared));
      },
      std::function<void(TaskResult<DispatchResult>)>(
          [done = std::move(done)](TaskResult<DispatchResult> result) {
            // Two layers of failure meet here: the outer result tells whether the task ran
            // through, the inner one whether the publication succeeded. A refused change is a
            // finished task that carries an error.
            if (!result) return done(std::unexpected(ApiError::internal(result.error().message)));
            done(std::move(*result));
          }));
}

DispatchResult publish_saved_view(const AppState& state, const visual::SavedViewRequest& named,
                                  const visual::SavedBookmark& saved,
                                  const std::optional<std::string>& request_id) {
  // Held across both the marking and the clearing, so no other publication can come between the
  // refused mark and the marker's removal.
  auto guard = PublicationGuard::acquire(*state.publication_lock);
  if (!guard) return std::unexpected(ApiError::internal(std::move(guard).error()));
  auto marked =
      visual::session_mark_bookmark_saved(*state.session, named, saved, std::nullopt, request_id);
  if (marked) return commit_and_broadcast(state, std::move(*marked));
  const visual::RevisionConflict* conflict = marked.error().as_conflict();
  if (conflict == nullptr || conflict->code != visual::kSavedContentConflictCode) {
    return std::unexpected(api_error_from_core(std::move(marked).error()));
  }
  // The live view no longer shows what was saved under that name: a marker naming it goes, and
  // every browser learns that.
  visual::RevisionConflict refused = *conflict;
  auto cleared =
      visual::session_clear_saved_marker(*state.session, named, std::nullopt, request_id);
  if (!cleared) return std::unexpected(api_error_from_core(std::move(cleared).error()));
  DispatchResult published = commit_and_broadcast(state, std::move(*cleared));
  if (!published) return published;
  // The conflict was built before the clearing was committed, so its actual stamp gives way to the
  // one that commit produced. The dereference holds because commit_and_broadcast sets the stamp on
  // its success path.
  refused.actual = *published->stamp;
  return std::unexpected(ApiError::core(visual::CoreError::conflict(std::move(refused))));
}

DispatchResult publish_view_marker(const AppState& state, const visual::SavedViewRequest& named,
                                   const std::optional<std::string>& request_id) {
  auto guard = PublicationGuard::acquire(*state.publication_lock);
  if (!guard) return std::unexpected(ApiError::internal(std::move(guard).error()));
  auto cleared =
      visual::session_clear_saved_marker(*state.session, named, std::nullopt, request_id);
  if (!cleared) return std::unexpected(api_error_from_core(std::move(cleared).error()));
  return commit_and_broadcast(state, std::move(*cleared));
}

}  // namespace tarnel::server
