#pragma once
// A byte buffer that refuses every piece that would carry it past its limit, with "serialized size
// exceeds limit". A document is produced exactly when its whole compact text fits; after a failure
// the buffer holds an unfinished document that the caller drops. Nothing is reserved up front.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

class SizeLimitedBuffer final : public ByteSink {
 public:
  explicit SizeLimitedBuffer(std::uint64_t limit) : limit_(limit) {}

  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::string take() && { return std::move(bytes_); }
  [[nodiscard]] std::uint64_t limit() const { return limit_; }

 protected:
  // The buffer lends no window: every piece is checked here.
  [[nodiscard]] WriteStatus overflow(std::string_view piece) override;

 private:
  std::string bytes_;
  std::uint64_t limit_;
};

inline constexpr std::string_view kSizeLimitMessage = "serialized size exceeds limit";

[[nodiscard]] WriteStatus size_limited_buffer_write_all(SizeLimitedBuffer& buffer,
                                                        std::string_view bytes);
[[nodiscard]] WriteStatus write_json_string_limited(SizeLimitedBuffer& buffer,
                                                    std::string_view text);
[[nodiscard]] WriteStatus write_json_value_limited(const Value& value, SizeLimitedBuffer& buffer);

}  // namespace tarnel::engine::json
