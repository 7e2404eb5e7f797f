#pragma once
// `CallDeadline`: the stop condition of one graph search or algorithm call, the query's deadline
// and its optional cancel flag together. Searches test it at their own fixed strides.

#include <optional>

#include "engine/base/deadline.h"

namespace tarnel::engine {

struct CallDeadline {
  Deadline deadline;  // none: no deadline
  std::optional<CancelFlag> cancel;
};

// True when the deadline has passed or the cancel flag is set. The clock is read first, only when
// there is a deadline; a reading equal to the deadline has not passed.
[[nodiscard]] inline bool deadline_expired(const CallDeadline& stop) {
  if (stop.deadline.passed()) return true;
  return stop.cancel && stop.cancel->is_cancelled();
}

}  // namespace tarnel::engine
