#pragma once
// The text of JSON numbers, shared by every writer and every counter so that a count always equals
// the written length.
//
// Integers are plain decimal. A finite float takes the fewest significant digits that read back to
// the same value of its own width (an f32 is never formatted through its widened double); with e
// the decimal exponent of its first significant digit, it is written in plain notation with at
// least one digit after the point when e lies in [-5, 15] (f64) or [-6, 12] (f32), and otherwise as
// d[.ddd]e(+|-)x: 1.0, 0.00001, 1000000000000000.0, 1e+16, 1e-6, 1.5e-7. Zero is 0.0, negative zero
// -0.0, and NaN or an infinity is `null`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::engine::json {

// Room for the longest text any of the functions below writes.
inline constexpr std::size_t kNumberBufferSize = 40;

class NumberBuffer {
 public:
  [[nodiscard]] char* data() { return bytes_; }

 private:
  char bytes_[kNumberBufferSize];
};

// Each writes the text into `buffer` and returns a view of it (valid while `buffer` lives).
[[nodiscard]] std::string_view format_u64(std::uint64_t value, NumberBuffer& buffer);
[[nodiscard]] std::string_view format_i64(std::int64_t value, NumberBuffer& buffer);
[[nodiscard]] std::string_view format_f64(double value, NumberBuffer& buffer);
[[nodiscard]] std::string_view format_f32(float value, NumberBuffer& buffer);

// How a found float is shown in decoding messages: plain shortest digits, never an exponent,
// with ".0" added when there is no point ("floating point `3.5`", "floating point `2.0`");
// non-finite values as NaN, inf or -inf.
[[nodiscard]] std::string describe_f64(double value);

}  // namespace tarnel::engine::json
