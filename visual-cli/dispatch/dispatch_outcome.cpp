/*
 * Sorts failures into the two ApiError kinds and turns either kind back into text.
 */
#include "visual-cli/dispatch/dispatch_outcome.h"

#include <utility>

#include "visual-core/session/shared_state.h"

namespace tarnel::server {

ApiError api_error_from_core(visual::CoreError error) {
  // The text is compared because a poisoned lock arrives as an ordinary request error.
  if (const std::string* text = error.as_request();
      text != nullptr && *text == visual::kSharedStatePoisoned) {
    return ApiError::internal(*text);
  }
  return ApiError::core(std::move(error));
}

std::string api_error_display(const ApiError& error) {
  if (const std::string* text = error.as_internal()) return *text;
  // Not null here: an error that is not internal holds a CoreError.
  return visual::core_error_display(*error.as_core());
}

ApiError join_error_message(const TaskFailure& failure) {
  return ApiError::internal(failure.message);
}

}  // namespace tarnel::server
