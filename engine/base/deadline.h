#pragma once
// Deadlines and cancel flags: the two stop conditions that long work polls at fixed strides.
//
// A `Deadline` is either "none" or an instant on the monotonic clock. It has passed once the clock
// reads strictly later than the instant: a deadline equal to now has not passed yet. "now + time-out"
// saturates: a sum the clock cannot represent means no deadline, never a deadline in the past.
//
// A `CancelFlag` is shared between the party that may cancel and the work that polls it; copies
// refer to the same flag. Both types are cheap to copy and safe to read from any thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace tarnel::engine {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  // No deadline: `passed` is always false.
  constexpr Deadline() = default;
  static constexpr Deadline none() { return Deadline(); }
  static constexpr Deadline at(TimePoint instant) { return Deadline(instant); }

  // `now + timeout`; a negative time-out is a deadline already passed, a sum beyond the clock's
  // range is no deadline.
  static Deadline after(std::chrono::nanoseconds timeout, TimePoint now);
  static Deadline after(std::chrono::nanoseconds timeout) { return after(timeout, Clock::now()); }
  static Deadline after_ms(std::uint64_t timeout_ms, TimePoint now);
  static Deadline after_ms(std::uint64_t timeout_ms) { return after_ms(timeout_ms, Clock::now()); }

  [[nodiscard]] constexpr bool is_none() const { return !instant_.has_value(); }
  [[nodiscard]] constexpr std::optional<TimePoint> instant() const { return instant_; }

  [[nodiscard]] constexpr bool passed(TimePoint now) const {
    return instant_.has_value() && now > *instant_;
  }
  // Reads the clock only when there is a deadline.
  [[nodiscard]] bool passed() const { return instant_.has_value() && Clock::now() > *instant_; }

  friend constexpr bool operator==(const Deadline&, const Deadline&) = default;

 private:
  constexpr explicit Deadline(TimePoint instant) : instant_(instant) {}
  std::optional<TimePoint> instant_;
};

class CancelFlag {
 public:
  CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { flag_->store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool is_cancelled() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace tarnel::engine
