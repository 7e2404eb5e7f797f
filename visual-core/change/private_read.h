#pragma once
// Private reads: the session's one entrance for requests that change nothing (records, field
// detail, preview, node detail, search, property statistics, a plain Cypher query), whichever
// client sent them. A read is answered to its asker alone: it copies the live view under the read
// lock, runs the action on a private session value around the copy, and commits and publishes
// nothing, so the live view and its revisions stay exactly as they were and the answer is of one
// moment of the view. A read takes no "expected" stamp into account.
//
// A read holds the live read lock only for its one copy; any thread may run one, many at once.

#include <expected>

#include "visual-core/actions/session_action.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"

namespace tarnel::visual {

class Session;

// The answer to a read-only request, or a refusal: "private reads do not enter the shared mutation
// path" for a request that changes the view (answering it here would change it without telling
// any browser), "request_id exceeds 128 bytes", or the action's own.
[[nodiscard]] std::expected<ActionOutcome, CoreError> session_private_read(
    const Session& session, const SharedRequest& request);

}  // namespace tarnel::visual
