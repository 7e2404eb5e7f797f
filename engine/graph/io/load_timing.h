#pragma once
// Stage timings of the disk-graph directory loader.
//
// With `TARNEL_LOAD_TIMING` present in the environment (any value, the empty one included), each
// completed stage prints "[TIMING] stage={name} dur_ms={ms}" and a line feed to standard error, the
// milliseconds with exactly one digit after the point. The switch is read when a stage starts; a
// stage that fails is never finished, so it prints nothing.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::engine {

using LoadInstant = std::chrono::steady_clock::time_point;

// The current instant when the timing switch is present, else nothing.
[[nodiscard]] std::optional<LoadInstant> load_phase_start();

// Prints the stage's line when `start` holds an instant; does nothing otherwise.
void load_phase_finish(std::string_view stage, std::optional<LoadInstant> start);

// The line printed for a stage that took `elapsed` (0.0 when it is negative), with its line feed.
[[nodiscard]] std::string load_timing_line(std::string_view stage,
                                           std::chrono::nanoseconds elapsed);

}  // namespace tarnel::engine
