#pragma once
// The decoding error and the texts it is built from.
//
// A `DecodeError` is one English message plus, when it arose while reading JSON text, the line and
// column where the reader stood (both from 1; the column counts the bytes read on that line). Its
// text is "{message} at line {line} column {column}", or the message alone when the line is 0
// (errors found in value trees, or in buffered content decoded on its own).
//
// Templates (placeholders in order):
//   "missing field `{}`", "duplicate field `{}`", "unknown field `{}`, expected {}",
//   "unknown field `{}`, there are no fields", "unknown variant `{}`, expected {}",
//   "invalid type: {}, expected {}", "invalid value: {}, expected {}", "invalid length {}, expected
//   {}".
// A list of names is "`a`" for one, "`a` or `b`" for two, "one of `a`, `b`, `c`" from three on.
// A found value is described as null, "boolean `true`", "integer `5`", "floating point `1.5`",
// string "text" (quoted, escaped), "sequence", "map" or "unit variant".

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace tarnel::engine::json {

// One step of the way from the decoded document to the value an error arose in: an object's
// member, an array position, or a step that has no name (a map key that is not text).
struct PathSegment {
  enum class Kind { Member, Index, Unnamed };
  Kind kind = Kind::Unnamed;
  std::string name{};     // Member
  std::size_t index = 0;  // Index

  [[nodiscard]] static PathSegment member(std::string_view name) {
    return PathSegment{Kind::Member, std::string(name), 0};
  }
  [[nodiscard]] static PathSegment at_index(std::size_t index) {
    return PathSegment{Kind::Index, {}, index};
  }
  [[nodiscard]] static PathSegment unnamed() { return PathSegment{}; }

  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct DecodeError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  // Where the error arose, outermost step first; the generic decoders add their step as the
  // error passes out of them. `text()` leaves it out; `text_with_path()` writes it.
  std::vector<PathSegment> path{};
  // Set by the text reader when the text is not well-formed JSON (the `syntax::` messages), as
  // against a well-formed value that the decoder refuses.
  bool syntax = false;

  [[nodiscard]] bool has_position() const { return line != 0; }
  // "{message} at line {line} column {column}", or the message alone without a position.
  [[nodiscard]] std::string text() const;
  // The path: members joined by ".", positions as "[i]", an unnamed step as "?" ("a.b[0].c").
  [[nodiscard]] std::string path_text() const;
  // "{path}: {text()}" when the path has a step other than an unnamed one, else `text()`.
  [[nodiscard]] std::string text_with_path() const;
  // Records `step` as the error passes out of the value it names (it becomes the outermost).
  [[nodiscard]] DecodeError within(PathSegment step) &&;

  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
using DecodeResult = std::expected<T, DecodeError>;
using DecodeStatus = std::expected<void, DecodeError>;

// What was found where something else was expected.
class Unexpected {
 public:
  [[nodiscard]] static Unexpected null() { return Unexpected("null"); }
  [[nodiscard]] static Unexpected boolean(bool v);
  [[nodiscard]] static Unexpected unsigned_integer(std::uint64_t v);
  [[nodiscard]] static Unexpected signed_integer(std::int64_t v);
  [[nodiscard]] static Unexpected floating(double v);
  [[nodiscard]] static Unexpected string(std::string_view v);
  [[nodiscard]] static Unexpected sequence() { return Unexpected("sequence"); }
  [[nodiscard]] static Unexpected map() { return Unexpected("map"); }
  [[nodiscard]] static Unexpected unit_variant() { return Unexpected("unit variant"); }
  [[nodiscard]] static Unexpected other(std::string_view words) { return Unexpected(words); }

  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  explicit Unexpected(std::string_view text) : text_(text) {}
  std::string text_;
};

// Expected-form texts of the generic shapes.
namespace expect {
inline constexpr std::string_view kSequence = "a sequence";
inline constexpr std::string_view kMap = "a map";
inline constexpr std::string_view kBoolean = "a boolean";
inline constexpr std::string_view kString = "a string";
inline constexpr std::string_view kUnit = "unit";
inline constexpr std::string_view kVariantIdentifier = "variant identifier";
inline constexpr std::string_view kFieldIdentifier = "field identifier";
inline constexpr std::string_view kStringOrMap = "string or map";
inline constexpr std::string_view kMapWithSingleKey = "map with a single key";
inline constexpr std::string_view kFewerElementsInArray = "fewer elements in array";
// "struct {name}"
[[nodiscard]] std::string record(std::string_view name);
// "struct {name} with {n} elements" ("1 element")
[[nodiscard]] std::string record_length(std::string_view name, std::size_t fields);
// "struct variant {enum_name}::{variant}"
[[nodiscard]] std::string record_variant(std::string_view enum_name, std::string_view variant);
// "struct variant {enum_name}::{variant} with {n} elements"
[[nodiscard]] std::string record_variant_length(std::string_view enum_name,
                                                std::string_view variant, std::size_t fields);
// "internally tagged enum {name}", "adjacently tagged enum {name}"
[[nodiscard]] std::string internally_tagged(std::string_view name);
[[nodiscard]] std::string adjacently_tagged(std::string_view name);
// "a tuple of size {n}"
[[nodiscard]] std::string tuple(std::size_t n);
// "{n} elements in sequence" ("1 element in sequence")
[[nodiscard]] std::string elements_in_sequence(std::size_t n);
// "variant index 0 <= i < {n}"
[[nodiscard]] std::string variant_index(std::size_t n);
}  // namespace expect

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
[[nodiscard]] std::string name_list(std::span<const std::string_view> names);
[[nodiscard]] std::string name_list(std::span<const std::string> names);

// Errors without a position; the text reader adds one where it stands.
[[nodiscard]] DecodeError error_message(std::string message);
[[nodiscard]] DecodeError missing_field(std::string_view name);
[[nodiscard]] DecodeError duplicate_field(std::string_view name);
// "unknown field `x`, expected ..." or "unknown field `x`, there are no fields"
[[nodiscard]] DecodeError unknown_field(std::string_view name,
                                        std::span<const std::string> expected_names);
[[nodiscard]] DecodeError unknown_variant(std::string_view name,
                                          std::span<const std::string> expected_names);
[[nodiscard]] DecodeError invalid_type(const Unexpected& found, std::string_view expected);
[[nodiscard]] DecodeError invalid_value(const Unexpected& found, std::string_view expected);
[[nodiscard]] DecodeError invalid_length(std::size_t length, std::string_view expected);

// The reader's syntax messages.
namespace syntax {
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kExpectedQuote = "expected `\"`";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidUnicodeCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kExpectedNumericKey =
    "invalid value: expected key to be a number in quotes";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace syntax

}  // namespace tarnel::engine::json
