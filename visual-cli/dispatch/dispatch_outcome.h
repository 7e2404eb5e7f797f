#pragma once
// What running one client request against the shared session gives back.
//
//   DispatchOutcome   the success: the stamp after the commit (none for a read-only request), the
//                     session's reply, whether it came from a publication (every attached browser
//                     receives the change; the asker gets no private answer), and the request id
//   ApiError          the failure: `Core` (the session's `CoreError`: a conflict, a load, query or
//                     request error) or `Internal` (a text: a failed or cancelled task, a poisoned
//                     lock)
//
// The JSON API turns an `ApiError` into its status and body, the socket session into an ERROR
// frame.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "visual-cli/server/blocking_pool.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/shared_snapshot.h"

namespace tarnel::server {

// The session's reply: one of the ten reply kinds.
using SessionReply = visual::ActionOutcome;

struct DispatchOutcome {
  std::optional<visual::RevisionStamp> stamp;
  SessionReply reply;
  bool published = false;
  std::optional<std::string> request_id;
  // The committed publication (snapshot with its point and link arrays) when `published`: what a
  // caller answering a shared snapshot whole (the JSON API) needs beside the reply.
  std::optional<visual::SharedPublication> publication;
};

struct ApiError {
  enum class Kind { Core, Internal };
  std::variant<visual::CoreError, std::string> error;

  [[nodiscard]] static ApiError core(visual::CoreError error) { return ApiError{std::move(error)}; }
  [[nodiscard]] static ApiError internal(std::string text) { return ApiError{std::move(text)}; }

  [[nodiscard]] Kind kind() const { return error.index() == 0 ? Kind::Core : Kind::Internal; }
  [[nodiscard]] const visual::CoreError* as_core() const {
    return std::get_if<visual::CoreError>(&error);
  }
  [[nodiscard]] const std::string* as_internal() const { return std::get_if<std::string>(&error); }
};

// A session error as the dispatcher reports it: a poisoned session lock is `Internal` with its
// text, everything else `Core`.
[[nodiscard]] ApiError api_error_from_core(visual::CoreError error);

// A blocking job that failed or was cancelled: always `Internal`, with the failure's description
// (which task; thrown with its message, or cancelled).
[[nodiscard]] ApiError join_error_message(const TaskFailure& failure);

// The text of an error: the internal text, or the core error's display text.
[[nodiscard]] std::string api_error_display(const ApiError& error);

}  // namespace tarnel::server
