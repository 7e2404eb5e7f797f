#pragma once
// The counting twin of the compact writer: a sink that stores nothing, adds up how many bytes the
// writer would produce and refuses the first piece that would carry the total past its limit, with
// "serialized value exceeds its {limit} byte limit". A record that measures without failure is
// exactly as long as the count; one exactly at the limit passes. Counting allocates nothing.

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
      : count_(already_counted < limit ? already_counted : limit), limit_(limit) {}

  [[nodiscard]] WriteStatus append(std::string_view piece) override;

  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t count_;
  std::uint64_t limit_;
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
