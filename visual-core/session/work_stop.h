#pragma once
// The stop condition of the session's own graph work (an expansion, the subset, the appearance
// mapping, a calculation, bookmark capture, resolution and restore, the source fingerprint): the
// deadline of the session's query time-out together with the session's stop flag, which the
// server's shutdown sets. Without the flag, work under no deadline (a time-out of zero) would keep
// a stopping server alive until it ended.
//
// Each walk tests both at its own strides: the deadline first, answered with the walk's own text,
// then the flag, answered with the engine's "Query cancelled".

#include <expected>
#include <string>
#include <string_view>

#include "engine/base/call_deadline.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::visual {

class Session;

inline constexpr std::string_view kWorkCancelledText = engine::cypher::kQueryCancelled;

// The session's query time-out from now (`query_deadline`) and its stop flag.
[[nodiscard]] engine::CallDeadline session_work_stop(const Session& session);

// Whether the stop flag is set.
[[nodiscard]] inline bool work_cancelled(const engine::CallDeadline& stop) {
  return stop.cancel && stop.cancel->is_cancelled();
}

// `deadline_text` once the clock is at or past the deadline, else "Query cancelled" once the flag
// is set; nothing otherwise.
[[nodiscard]] std::expected<void, std::string> work_stop_check(const engine::CallDeadline& stop,
                                                               std::string_view deadline_text);

}  // namespace tarnel::visual
