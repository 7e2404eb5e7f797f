#pragma once
// The two stop conditions of a query run and their texts.
//
// Long loops test them at fixed strides, not at every step: a loop over rows tests at every index
// whose low 12 bits are zero (0, 4,096, 8,192, ...), so the clock is read at most once per 4,096
// rows. The deadline is tested before the cancel flag, so a run that is both late and cancelled
// reports the time-out. A deadline equal to the clock's reading has not passed yet.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/deadline.h"

namespace tarnel::engine::cypher {

inline constexpr char kQueryTimeoutText[] =
    "Query timed out. Hints: anchor the query with MATCH (n {id: ...}) or a pattern property "
    "matching an indexed column (e.g. MATCH (n {label: 'X'})). To allow a longer run, raise this "
    "call's deadline \u2014 timeout_ms=N in Python and in the MCP cypher_query tool, --timeout-ms "
    "N "
    "on the CLI, or tn.set_default_timeout(ms) for every later Python query on that graph; 0 "
    "means no deadline.";
inline constexpr char kQueryCancelled[] = "Query cancelled";

inline constexpr std::uint64_t kStopCheckMask = 4096 - 1;

// Whether a loop tests its stop conditions before the step with this index.
[[nodiscard]] constexpr bool is_stop_check_point(std::uint64_t index) {
  return (index & kStopCheckMask) == 0;
}

// `timed_out_text` when the deadline has passed, else "Query cancelled" when the flag is set,
// else none.
[[nodiscard]] inline std::optional<std::string> stop_condition_error(
    const Deadline& deadline, const std::optional<CancelFlag>& cancel,
    const char* timed_out_text = kQueryTimeoutText) {
  if (deadline.passed()) return std::string(timed_out_text);
  if (cancel && cancel->is_cancelled()) return std::string(kQueryCancelled);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
