#pragma once
// A byte buffer held to a response ceiling: each piece is appended whole if it fits, otherwise the
// write stops with "output JSON exceeds its response ceiling" (no position). A text exactly at the
// ceiling passes. After a failure the partial text is discarded by the caller.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

inline constexpr std::string_view kCeilingMessage = "output JSON exceeds its response ceiling";

class CeilingBuffer final : public ByteSink {
 public:
  explicit CeilingBuffer(std::uint64_t ceiling) : ceiling_(ceiling) {}

  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::uint64_t length() const { return bytes_.size(); }
  [[nodiscard]] std::uint64_t ceiling() const { return ceiling_; }
  [[nodiscard]] std::string take() && { return std::move(bytes_); }

 protected:
  // The buffer lends no window: every piece is checked here.
  [[nodiscard]] WriteStatus overflow(std::string_view piece) override;

 private:
  std::string bytes_;
  std::uint64_t ceiling_;
};

[[nodiscard]] WriteStatus ceiling_buffer_write_all(CeilingBuffer& buffer, std::string_view bytes);
[[nodiscard]] WriteStatus write_json_string_ceiling(CeilingBuffer& buffer, std::string_view text);
[[nodiscard]] WriteStatus write_json_value_ceiling(const Value& value, CeilingBuffer& buffer);

// The compact text of `value` if it fits `ceiling`, else the failure text.
[[nodiscard]] Result<std::string, std::string> json_text_within_ceiling(const Value& value,
                                                                        std::uint64_t ceiling);

}  // namespace tarnel::engine::json
