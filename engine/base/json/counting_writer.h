#pragma once
// The counting twin of the compact writer: a sink that stores nothing, adds up how many bytes the
// writer would produce and refuses the first piece that would carry the total past its limit, with
// "serialized value exceeds its {limit} byte limit". A record that measures without failure is
// exactly as long as the count; one exactly at the limit passes. Counting allocates nothing: the
// writer's window is a small scratch area inside the counter, never opened past the limit, whose
// bytes are added to the count when it is refilled.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/writer.h"

namespace tarnel::engine::json {

class ByteLimitedWriter final : public ByteSink {
 public:
  // `already_counted` lets a caller include bytes it wrote by hand; it never exceeds `limit`.
  explicit ByteLimitedWriter(std::uint64_t limit, std::uint64_t already_counted = 0)
      : count_(already_counted < limit ? already_counted : limit), limit_(limit) {
    set_window(scratch_, scratch_);
    reopen();
  }

  [[nodiscard]] std::uint64_t count() const {
    return count_ + static_cast<std::uint64_t>(window_cursor() - scratch_);
  }
  [[nodiscard]] std::uint64_t limit() const { return limit_; }

 protected:
  [[nodiscard]] WriteStatus overflow(std::string_view piece) override;

 private:
  static constexpr std::size_t kScratchBytes = 512;

  // Counts the scratch area's bytes and opens it again, no further than the limit.
  void reopen();

  // Counted bytes, not including those in the scratch area.
  std::uint64_t count_;
  std::uint64_t limit_;
  char scratch_[kScratchBytes];
};

// "serialized value exceeds its {limit} byte limit"
[[nodiscard]] IoError byte_limit_error(std::uint64_t limit);

// Runs `write(JsonWriter&) -> WriteStatus` into a fresh counter with `limit` and returns the exact
// compact length, or the failure (its message names `limit`).
template <class F>
[[nodiscard]] Result<std::uint64_t, IoError> measure_json(std::uint64_t limit, F&& write) {
  ByteLimitedWriter counter(limit);
  JsonWriter writer(counter);
  WriteStatus status = std::forward<F>(write)(writer);
  if (!status) return std::unexpected(std::move(status).error());
  return counter.count();
}

}  // namespace tarnel::engine::json
