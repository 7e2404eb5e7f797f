/*
 * Wraps a request in a job that owns it, so the job can run after the caller has returned.
 */
#include "visual-cli/dispatch/private_read.h"

#include "visual-core/change/private_read.h"

namespace tarnel::server {

PrivateReadJob<SessionReply> private_request_read(visual::SharedRequest request) {
  return [request = std::move(request)](const visual::Session& session) {
    return visual::session_private_read(session, request);
  };
}

}  // namespace tarnel::server
