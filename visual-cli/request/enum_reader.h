#pragma once
// Reading a plain enumeration value: its name as a JSON string, or an object whose single key is
// the name and whose value is null (buffered content also takes an empty object). The name is
// matched, byte for byte, before the value under it is looked at.
//
//   not a string or object        "invalid type: {found}, expected string or map"
//   object with 0 or 2+ keys      "invalid value: map, expected map with a single key"
//   unknown name                  "unknown variant `{name}`, expected {names}"
//   other value under the name    "invalid type: {found}, expected unit"
//
// A name that is not valid UTF-8 (only other input formats than JSON text can carry one) is shown
// in the unknown-name message with each invalid sequence replaced by U+FFFD.

#include <string_view>

#include "engine/base/debug_text.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

// The variant named by `bytes`, or the unknown-name refusal listing `table`'s names in order.
template <class E>
[[nodiscard]] engine::json::DecodeResult<E> visit_variant_bytes(const engine::json::Enum<E>& table,
                                                                std::string_view bytes) {
  if (auto value = table.from_name(bytes)) return *value;
  return std::unexpected(engine::json::unknown_variant(engine::lossy_utf8(bytes), table.names()));
}

// The next value of `source` as an enumeration of `table`.
template <class E>
[[nodiscard]] engine::json::DecodeResult<E> read_enum_value(engine::json::Source& source,
                                                            const engine::json::Enum<E>& table) {
  auto head = source.enum_head();
  if (!head) return std::unexpected(std::move(head).error());
  engine::json::DecodeResult<E> value = visit_variant_bytes(table, head->name);
  if (!value) return value;
  if (head->has_value) {
    if (auto st = source.unit(); !st) return std::unexpected(std::move(st).error());
    if (auto st = source.end_enum(); !st) return std::unexpected(std::move(st).error());
  }
  return value;
}

// One value-tree value as an enumeration of `table` (under a name only null is taken: "invalid
// type: map, expected unit" for {}).
template <class E>
[[nodiscard]] engine::json::DecodeResult<E> enum_from_tree(const engine::json::Value& value,
                                                           const engine::json::Enum<E>& table) {
  return read_tree(value, [&table](engine::json::Source& s) { return read_enum_value(s, table); });
}

}  // namespace tarnel::server
