/*
 * Times a stage as a start and finish pair. The optional instant carries the switch between the
 * two calls, so a stage that began untimed ends silently whatever the environment holds by then.
 */
#include "engine/graph/io/load_timing.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace tarnel::engine {

std::optional<LoadInstant> load_phase_start() {
  if (std::getenv("TARNEL_LOAD_TIMING") == nullptr) return std::nullopt;
  return std::chrono::steady_clock::now();
}

std::string load_timing_line(std::string_view stage, std::chrono::nanoseconds elapsed) {
  // 1,234,567,890 ns splits into 1 s and 234,567,890 ns, giving 1234.56789 ms, printed as 1234.6.
  const auto count = elapsed.count();
  // Seconds plus nanoseconds over 10^9, as milliseconds.
  const double ms = count <= 0 ? 0.0
                               : (static_cast<double>(count / 1'000'000'000) +
                                  static_cast<double>(count % 1'000'000'000) / 1e9) *
                                     1000.0;
  return fmt::format("[TIMING] stage={} dur_ms={:.1f}\n", stage, ms);
}

void load_phase_finish(std::string_view stage, std::optional<LoadInstant> start) {
  if (!start) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - *start);
  const std::string line = load_timing_line(stage, elapsed);
  // The finished line goes out in one write, newline included.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tarnel::engine
