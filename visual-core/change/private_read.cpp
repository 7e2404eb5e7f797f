/*
 * Answers a request by running its action on a throwaway session built around a copy of the live
 * view, so whatever the action leaves behind goes away with that session.
 */
#include "visual-core/change/private_read.h"

#include <memory>
#include <string>
#include <utility>

#include "visual-core/change/request_id_limit.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

std::expected<ActionOutcome, CoreError> session_private_read(const Session& session,
                                                             const SharedRequest& request) {
  // The kind is tested first, so a view-changing request gets this refusal even when its id is
  // also too long.
  if (request_is_view_changing(request.request)) {
    return std::unexpected(CoreError::request(std::string(kPrivateReadRefused)));
  }
  TARNEL_TRY_VOID(request_id_check(request.options.request_id));
  TARNEL_TRY(SharedView view, session_clone_view(session));
  const std::unique_ptr<Session> value = session_with_view(session, std::move(view));
  return session_apply_action(*value, request.request);
}

}  // namespace tarnel::visual
