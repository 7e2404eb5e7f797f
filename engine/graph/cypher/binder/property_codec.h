#pragma once
// Property value codecs: for one property name, the translation between the text form in which a
// caller writes and reads values (user:42) and the value kept in the graph (the integer 42).
//
// A codec is one of three kinds:
//   - `Prefix`: the external text is `prefix` followed by the value written out; `value_type`
//     says whether the rest is an integer, a float or plain text.
//   - `Dictionary`: two lookup tables, text to value for decoding and value to text for encoding
//     (keyed by `value_eq`, so the Int64 1 and the Float64 1.0 are different keys); an empty table
//     translates nothing.
//   - `Regex`: a text is translated only when the leftmost match of the pattern spans the whole
//     text (a|ab on "ab" matches "a" and leaves the text). The result is the template with "$1"
//     (a group number), "${name}" (a group name or number) and "$$" (one dollar sign) replaced; a
//     group that took no part gives empty text. Encoding needs its own pattern and template.
//
// Translating never fails: a value that cannot be translated gives none ("no change").
//
// Thread safety: codecs are immutable once built; the compiled patterns allow concurrent matching,
// so one codec list may serve any number of queries at once.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/values/regex_cache.h"

namespace tarnel::engine::cypher {

struct PropertyCodec {
  enum class ValueType : std::uint8_t { Integer = 0, Float = 1, String = 2 };

  struct Prefix {
    std::string prefix;
    ValueType value_type = ValueType::String;
  };
  struct Dictionary {
    std::unordered_map<std::string, Value> to_value;
    std::unordered_map<Value, std::string, ValueHash, ValueEq> to_text;
  };
  struct Regex {
    CompiledPattern decode_pattern;  // never null
    std::string decode_template;
    // The encoding pair; no encoding when the pattern is null.
    CompiledPattern encode_pattern;
    std::string encode_template;
  };

  std::string property;
  std::variant<Prefix, Dictionary, Regex> kind;
};

// The graph's value for the caller's text, or none. Only a `String` value is ever decoded.
[[nodiscard]] std::optional<Value> decode_codec_value(const PropertyCodec& codec,
                                                      const Value& value);

// The caller's text (a `String`) for a result cell, or none. `Prefix` writes an Int64 or UniqueId
// in decimal for `Integer`, a Float64 in its shortest round-trip text for `Float` (2.0 as "2"), a
// String as it is for `String`.
[[nodiscard]] std::optional<Value> encode_result_cell(const PropertyCodec& codec,
                                                      const Value& cell);

}  // namespace tarnel::engine::cypher
