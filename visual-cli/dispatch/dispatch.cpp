#include "visual-cli/dispatch/dispatch.h"

#include <functional>
#include <string>
#include <utility>

#include "visual-cli/server/blocking_pool.h"
#include "visual-core/change/change_completion.h"
#include "visual-core/change/view_state.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

void dispatch_shared_request(AppState state, visual::SharedRequest request, DispatchDone done) {
  if (request.options.request_id &&
      request.options.request_id->size() > visual::kRequestIdMaxBytes) {
    return done(std::unexpected(
        ApiError::core(visual::CoreError::request(std::string(visual::kRequestIdTooLong)))));
  }
  std::shared_ptr<visual::Session> session = state.session;
  if (visual::request_is_view_changing(request.request)) {
    run_blocking(
        "prepare shared change",
        [session, request = std::move(request)]() {
          return visual::session_submit_shared_request(*session, request);
        },
        std::function<void(TaskResult<std::expected<visual::CompletedChange, visual::CoreError>>)>(
            [state = std::move(state), done = std::move(done)](auto prepared) mutable {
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
  run_blocking(
      "read request",
      [session, request = std::move(request)]() -> DispatchResult {
        auto reply = visual::session_run_request(*session, request.request);
        if (!reply) return std::unexpected(api_error_from_core(std::move(reply).error()));
        DispatchOutcome outcome;
        outcome.reply = std::move(*reply);
        outcome.request_id = request.options.request_id;
        return outcome;
      },
      std::function<void(TaskResult<DispatchResult>)>(
          [done = std::move(done)](TaskResult<DispatchResult> result) {
            if (!result) return done(std::unexpected(ApiError::internal(result.error().message)));
            done(std::move(*result));
          }));
}

std::expected<SessionReply, visual::CoreError> mcp_private_read_job(
    const std::shared_ptr<visual::Session>& session, const visual::Request& request) {
  if (visual::request_is_view_changing(request)) {
    return std::unexpected(visual::CoreError::request(std::string(visual::kPrivateReadRefused)));
  }
  return visual::session_run_request(*session, request);
}

}  // namespace tarnel::server
