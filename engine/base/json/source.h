#pragma once
// The input of the generic decoder (record_decoder.h): one pull interface, three kinds of input.
//
//   Text       JSON text read directly by the pull reader (reader.h). Errors carry the line and
//              column where the reader stood; surplus array elements of a record or tuple fail with
//              "trailing characters"; an enumeration is a name string or {"name": null}.
//   Content    buffered content (content.h), from text or from a value tree. Duplicate keys and
//              text order are kept; a tagged union's tag may be a variant index; surplus elements
//              fail with "invalid length N, expected M elements in sequence"; a unit enumeration
//              also accepts {"name": {}}. No position of its own (the text reader around it adds
//              the position where the buffering ended).
//   ValueTree  a JSON value tree (value_tree.h): unique, sorted keys, tags by name only, surplus
//              elements fail with "invalid length N, expected fewer elements in array", no
//              position.
//
// Decoders call `peek` to learn the next value's kind and then consume it with exactly one of
// `scalar`, `begin_array` ... `end_array`, `begin_object` ... `end_object`, `skip` or `buffer`.
// After `next_key` returned a key, the member's value is the next value. Views returned by `scalar`
// and `next_key` stay valid until the next call on the source.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/messages.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

enum class InputKind { Text, Content, ValueTree };

// A consumed non-container value.
struct Scalar {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  Number number;
  std::string_view text;  // the string's unescaped text

  [[nodiscard]] Unexpected describe() const;
};

// The head of an enumeration value: its variant name, and whether a value follows (the object
// form {"name": value}); when it does, the value is the next value and `end_enum` closes it.
struct EnumHead {
  std::string name;
  bool has_value = false;
};

class Source {
 public:
  virtual ~Source() = default;

  [[nodiscard]] virtual InputKind input_kind() const = 0;

  [[nodiscard]] virtual DecodeResult<ValueKind> peek() = 0;
  // Requires: peek() is Null, Bool, Number or String.
  [[nodiscard]] virtual DecodeResult<Scalar> scalar() = 0;

  // Requires: peek() is Array.
  [[nodiscard]] virtual DecodeStatus begin_array() = 0;
  // Whether another element follows (it is then the next value).
  [[nodiscard]] virtual DecodeResult<bool> next_element() = 0;
  // Closes the array after `read` elements; refuses surplus elements (kind-specific text).
  [[nodiscard]] virtual DecodeStatus end_array(std::size_t read) = 0;

  // Requires: peek() is Object.
  [[nodiscard]] virtual DecodeStatus begin_object() = 0;
  // The next key, or nullopt at the end of the object.
  [[nodiscard]] virtual DecodeResult<std::optional<std::string_view>> next_key() = 0;
  // Requires: next_key() returned nullopt.
  [[nodiscard]] virtual DecodeStatus end_object() = 0;

  // Consumes the next value, which must still be well-formed.
  [[nodiscard]] virtual DecodeStatus skip() = 0;
  // Consumes the next value as buffered content.
  [[nodiscard]] virtual DecodeResult<Content> buffer() = 0;

  // Enumeration values: the head (a name string, or a single-key object), then, when the head has
  // a value, `unit` for a value that must be empty and `end_enum` to close the object.
  [[nodiscard]] virtual DecodeResult<EnumHead> enum_head() = 0;
  [[nodiscard]] virtual DecodeStatus unit() = 0;
  [[nodiscard]] virtual DecodeStatus end_enum() = 0;

  // The integer written in quotes as the key just returned by `next_key`, for maps keyed by
  // numbers: refused with "invalid value: expected key to be a number in quotes" unless the key
  // starts with a digit or '-', holds one JSON integer and nothing else; refused with
  // "invalid value: integer `k`, expected {range.name}" outside the range.
  struct KeyRange {
    std::int64_t min;
    std::uint64_t max;
    std::string_view name;
  };
  [[nodiscard]] virtual DecodeResult<Number> key_integer(std::string_view key, KeyRange range);

  // Gives an error without a position the position where the input stands (text only).
  [[nodiscard]] virtual DecodeError fix(DecodeError error) const = 0;
};

}  // namespace tarnel::engine::json
