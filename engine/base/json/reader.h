#pragma once
// The pull reader over JSON text.
//
// It reads a `std::string_view` in place: strings without escapes are returned as views of the
// input, escaped ones are unescaped into one reused scratch buffer, so reading allocates nothing
// per token. Line and column are worked out only when an error is made. Strings must be valid UTF-8
// ("invalid unicode code point"); \u escapes must pair surrogates. Integers stay integers: an
// unsigned 64-bit value, a negative signed 64-bit value, or (beyond 64 bits) a double; 1e400 is
// "number out of range", 1e-400 is 0.0.
//
// Nesting: at most 127 arrays and objects inside one another; opening the 128th fails with
// "recursion limit exceeded". Everything after the document other than whitespace is "trailing
// characters".
//
// `parse_value` and `parse_content` read a whole document; the record decoder reads text through
// `TextSource` (text_source.h), which drives this reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/messages.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

// The deepest nesting of arrays and objects that is read.
inline constexpr std::size_t kMaxNestingDepth = 127;

class Reader {
 public:
  // `max_depth` is the deepest nesting read; only text this system wrote itself may be read with
  // more than the default.
  explicit Reader(std::string_view text, std::size_t max_depth = kMaxNestingDepth)
      : text_(text), max_depth_(max_depth) {}

  // Skips whitespace; the next byte without consuming it, or nullopt at the end.
  [[nodiscard]] std::optional<char> peek_non_ws();
  [[nodiscard]] std::optional<char> peek() const {
    if (index_ < text_.size()) return text_[index_];
    return std::nullopt;
  }
  void eat() { ++index_; }
  // Moves the reading position (a position this reader has already been at).
  void seek(std::size_t index) { index_ = index; }
  // The position of the opening quote of the key `next_key` read last.
  [[nodiscard]] std::size_t last_key_start() const { return last_key_start_; }
  [[nodiscard]] std::size_t index() const { return index_; }
  [[nodiscard]] std::string_view text() const { return text_; }

  // An error at the bytes read so far, or at the next byte.
  [[nodiscard]] DecodeError error(std::string_view message) const;
  [[nodiscard]] DecodeError peek_error(std::string_view message) const;
  // Adds the position of `error()` to an error that has none.
  [[nodiscard]] DecodeError fix(DecodeError e) const;

  // Requires: the next byte is '"'. The unescaped text, valid until the next string is read.
  [[nodiscard]] DecodeResult<std::string_view> parse_string();
  // Requires: the next byte is '-' or a digit.
  [[nodiscard]] DecodeResult<Number> parse_number();
  // Requires: the next byte is 't', 'f' or 'n'. Consumes the literal.
  [[nodiscard]] DecodeStatus parse_literal(std::string_view word);
  // Consumes ':' after whitespace.
  [[nodiscard]] DecodeStatus parse_colon();

  // Depth accounting around an array or object; `enter` fails at the limit (peek position).
  [[nodiscard]] DecodeStatus enter();
  void leave() { --depth_; }

  // Consumes one well-formed value (numbers are checked for form only).
  [[nodiscard]] DecodeStatus skip_value();
  [[nodiscard]] DecodeResult<Content> read_content();

  // Refuses anything but whitespace after the document.
  [[nodiscard]] DecodeStatus end_document();

  // Array and object steps shared by every reading loop. `first` is true before the first element
  // or member. Whether another element follows, consuming the separator before it.
  [[nodiscard]] DecodeResult<bool> has_next_element(bool first);
  // Reads the key (and not the colon) of the next member, or nullopt at '}'.
  [[nodiscard]] DecodeResult<std::optional<std::string_view>> next_key(bool first);
  // Closing: ']' or '}' expected after the last element the caller wanted.
  [[nodiscard]] DecodeStatus end_array();
  [[nodiscard]] DecodeStatus end_object();

 private:
  [[nodiscard]] DecodeResult<std::uint16_t> hex_escape();
  [[nodiscard]] DecodeStatus parse_escape();
  // Scans a number's text; `value` false checks its form only.
  [[nodiscard]] DecodeResult<Number> scan_number(bool value);

  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  std::size_t last_key_start_ = 0;
  std::string scratch_;
};

// A whole document as a value tree (keys unique, the last of a repeated key wins).
[[nodiscard]] DecodeResult<Value> parse_value(std::string_view text);
// A whole document as buffered content.
[[nodiscard]] DecodeResult<Content> parse_content(std::string_view text);

}  // namespace tarnel::engine::json
