#pragma once
// Declared shapes of property values: a scalar type, a list of one shape, or a map from key texts
// to (shape, flag) entries, nested to any depth.
//
// JSON: an object whose one key is the variant name and whose value is the payload:
//   {"List": <shape>}   {"Map": {"key": [<shape>, true], ...}}   {"Scalar": "Integer"}
// A scalar kind may also be written {"Integer": null}. Every variant carries data, so a bare
// variant name ("List") is refused as a unit variant where a newtype variant is expected. Map
// entries are ordered by key bytes; a key given again replaces its entry.
//
// Nesting is bounded by the JSON reader's depth limit (every object and array counts), so a decoded
// tree is never deeper than that and is released by ordinary recursion.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::records {

enum class ScalarKind : std::uint8_t { String, Integer, Float, Boolean, DateTime };

const json::Enum<ScalarKind>& json_enum(json::Tag<ScalarKind>);

// The index of a scalar kind name (String 0 ... DateTime 4), or "unknown variant `{}`, expected one
// of `String`, `Integer`, `Float`, `Boolean`, `DateTime`".
[[nodiscard]] json::DecodeResult<std::size_t> match_scalar_kind_name(std::string_view name);

struct PropertyShape {
  enum class Kind : std::uint8_t { List, Map, Scalar };

  Kind kind = Kind::Scalar;
  std::unique_ptr<PropertyShape> element;                         // List
  std::map<std::string, std::pair<PropertyShape, bool>> entries;  // Map
  ScalarKind scalar = ScalarKind::String;                         // Scalar
};

// A compact text of a shape for logs and comparisons: List(Scalar(String)),
// Map{a: Scalar(Integer) true, b: ...}.
[[nodiscard]] std::string property_shape_text(const PropertyShape& shape);

[[nodiscard]] json::DecodeResult<PropertyShape> decode_property_shape(json::Source& in);

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {
template <>
struct Decode<records::PropertyShape> {
  static DecodeResult<records::PropertyShape> decode(Source& s) {
    return records::decode_property_shape(s);
  }
};
}  // namespace tarnel::engine::json
