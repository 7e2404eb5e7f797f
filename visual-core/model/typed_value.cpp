/*
 * Compares lists and maps element by element in stored order, so two maps holding the same entries
 * in a different order are unequal, and gives the wire spelling of a variant.
 */
#include "visual-core/model/typed_value.h"

#include <array>

namespace tarnel::visual {

bool operator==(const TypedValue::List& a, const TypedValue::List& b) { return a.items == b.items; }

bool operator==(const TypedValue::Map& a, const TypedValue::Map& b) {
  return a.entries == b.entries;
}

TypedValue TypedValue::list(std::vector<TypedValue> items) { return {List{std::move(items)}}; }

TypedValue TypedValue::map(std::vector<MapEntry> entries) { return {Map{std::move(entries)}}; }

std::string_view typed_value_type_name(TypedValueType type) {
  // Indexed by the enumerator's value, so the order must match `TypedValueType`: `Date` is 5 and
  // gives "date".
  static constexpr std::array<std::string_view, 12> kTypedValueTypeNames = {
      "unique-id", "int64", "float64",  "string", "boolean", "date",
      "timestamp", "point", "duration", "null",   "list",    "map"};
  return kTypedValueTypeNames[static_cast<std::size_t>(type)];
}

}  // namespace tarnel::visual
