/*
 * Sends a shared request down one of two roads, chosen by whether it changes the view. A change is
 * prepared on the blocking pool and handed to publish_shared_change; a read becomes a private job
 * whose reply goes straight to the caller. On both, done is moved along and receives either an
 * outcome or an ApiError.
 */
#include "visual-cli/dispatch/dispatch.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "visual-cli/dispatch/private_read.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

void dispatch_shared_request(AppState state, visual::SharedRequest request, DispatchDone done) {
  // A separate pointer for the job, because state itself is moved into the completion below.
  std::shared_ptr<visual::Session> session = state.session;
  if (visual::request_is_view_changing(request.request)) {
    run_blocking(
        "prepare shared change",
        [session, request = std::move(request)]() {
          return visual::session_submit_shared_request(*session, request);
        },
        std::function<void(TaskResult<std::expected<visual::CompletedChange, visual::CoreError>>)>(
            [state = std::move(state), done = std::move(done)](auto prepared) mutable {
              // The outer result fails when the task did, the inner one when the session refused
              // the change.
              if (!prepared) {
                return done(std::unexpected(ApiError::internal(prepared.error().message)));
              }
              if (!*prepared) {
                return done(std::unexpected(api_error_from_core(std::move(*prepared).error())));
              }
              publish_shared_change(std::move(state), std::move(*prepared), std::move(done));
            }));
    return;
  }
  // Copied out before the request is moved into the job.
  std::optional<std::string> request_id = request.options.request_id;
  dispatch_private_read<SessionReply>(
      state, "read request", private_request_read(std::move(request)),
      [request_id = std::move(request_id),
       done = std::move(done)](PrivateReadResult<SessionReply> result) mutable {
        if (!result) return done(std::unexpected(ApiError::internal(result.error().message)));
        if (!*result) return done(std::unexpected(api_error_from_core(std::move(*result).error())));
        // The stamp stays empty and published stays false, since a read commits nothing.
        DispatchOutcome outcome;
        outcome.reply = std::move(**result);
        outcome.request_id = std::move(request_id);
        done(std::move(outcome));
      });
}

}  // namespace tarnel::server
