#pragma once
// The budget of one output capture: every node, relation, value and text copied out of the
// session's graph is charged before it is copied, so a capture stops at a fixed amount of work
// whatever the graph holds.
//
//   bytes     charged bytes, saturating; at most 8 MiB
//   values    charges made; at most one million
//   estimate  a conservative bound of the encoded export size, saturating; starts at 64 KiB and is
//             tested by the export preview, never here
//   stop      the capture's start plus 10 seconds, and the session's stop flag, tested at every
//             charge
//
// A text of n bytes costs (n + 64) bytes and (36 n + 64) estimate; a value (64, 128) more. Values
// that no output format can carry (non-finite numbers and coordinates, graph-valued properties,
// nesting past 32 levels) are refused while they are charged. Every failure is the one sentence
// the capture reports.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/deadline.h"
#include "engine/datatypes/value.h"

namespace tarnel::visual {

using CaptureClock = std::chrono::steady_clock;

inline constexpr std::uint64_t kCaptureByteLimit = 8'388'608;
inline constexpr std::uint64_t kCaptureValueLimit = 1'000'000;
inline constexpr std::uint64_t kCaptureEstimateStart = 65'536;
inline constexpr std::uint32_t kCaptureMaxDepth = 32;
inline constexpr std::chrono::seconds kCaptureWorkTime{10};

inline constexpr std::string_view kCaptureDeadlineMessage =
    "output capture exceeded its 10 second work deadline";
inline constexpr std::string_view kCaptureBudgetMessage =
    "output properties exceed the 8 MiB or one-million-value capture limit";

// When a capture, or the drawing or export of one, stops: its own deadline, and the stop flag of
// the session it reads, which a stopping server sets so that no output keeps it waiting.
struct CaptureStop {
  CaptureClock::time_point deadline;
  std::optional<engine::CancelFlag> stop;
};

// The stop of work that starts now: the deadline 10 seconds on, and `stop`.
[[nodiscard]] CaptureStop capture_stop_from_now(std::optional<engine::CancelFlag> stop);

struct CaptureBudget {
  std::uint64_t bytes = 0;
  std::uint64_t values = 0;
  std::uint64_t estimate = kCaptureEstimateStart;
  CaptureStop stop;
};

// Fails with the deadline message once the clock has reached the deadline, else with "Query
// cancelled" once the stop flag is set.
[[nodiscard]] std::expected<void, std::string> capture_deadline_check(const CaptureStop& stop);

// The deadline test, then one charge of `bytes` and `estimate`.
[[nodiscard]] std::expected<void, std::string> capture_charge(CaptureBudget& budget,
                                                              std::uint64_t bytes,
                                                              std::uint64_t estimate);

// The charge of a text of `length` bytes.
[[nodiscard]] std::expected<void, std::string> capture_charge_text(CaptureBudget& budget,
                                                                   std::size_t length);

// Admits and charges `value` found `depth` levels deep (a property value itself is at depth 0).
[[nodiscard]] std::expected<void, std::string> capture_check_value(CaptureBudget& budget,
                                                                   const engine::Value& value,
                                                                   std::uint32_t depth);

// `capture_check_value` at depth 0, then the value's own copy.
[[nodiscard]] std::expected<engine::Value, std::string> capture_copy_value(
    CaptureBudget& budget, const engine::Value& value);

// The charge of a text, then a copy of it.
[[nodiscard]] std::expected<std::string, std::string> capture_copy_text(CaptureBudget& budget,
                                                                        std::string_view text);

}  // namespace tarnel::visual
