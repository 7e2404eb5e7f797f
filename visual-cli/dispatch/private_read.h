#pragma once
// The private-read road: the one way every door reads the shared session without changing it. The
// read-only requests of a socket and of the JSON API (through `dispatch_shared_request`), the
// agent's read tools (`mcp_read_request`) and its view-state report all take it.
//
// A read is a job over the session as `const`: it runs on the blocking pool, takes no publication
// lock, checks no revision, commits and publishes nothing, and its answer goes to the asker alone.
// A request's read is the session's private read (visual-core/change/private_read.h), which runs
// the action on a private copy of the view.
//
// `done` is called exactly once, on a pool thread, with the job's result or the failed task's
// report (which names `task`). A job handed to the pool runs to its end even when nobody awaits it
// any longer.

#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"

namespace tarnel::visual {
class Session;
}

namespace tarnel::server {

template <class Answer>
using PrivateReadJob =
    std::function<std::expected<Answer, visual::CoreError>(const visual::Session&)>;
template <class Answer>
using PrivateReadResult = TaskResult<std::expected<Answer, visual::CoreError>>;
template <class Answer>
using PrivateReadDone = std::function<void(PrivateReadResult<Answer>)>;

template <class Answer>
void dispatch_private_read(const AppState& state, std::string task, PrivateReadJob<Answer> read,
                           PrivateReadDone<Answer> done) {
  run_blocking(
      std::move(task),
      [session = state.session,
       read = std::move(read)]() -> std::expected<Answer, visual::CoreError> {
        const visual::Session& reading = *session;
        return read(reading);
      },
      std::move(done));
}

// The read job of a request: the session's private read of `request`.
[[nodiscard]] PrivateReadJob<SessionReply> private_request_read(visual::SharedRequest request);

}  // namespace tarnel::server
