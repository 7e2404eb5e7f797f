/*
 * Reads one property through the view's named lookup, aliases included, and flattens a String or a
 * List of Strings into one text.
 */
#include "engine/graph/storage/node_text_of_property.h"

#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

std::optional<std::string> node_text_of_property(const NodeView& view, std::string_view type_name,
                                                 std::string_view property, InternedKey key) {
  const ValueLookup lookup = node_view_property(view, type_name, property, key);
  // The lookup may own its value, so it must stay alive while this pointer is used.
  const Value* value = lookup.get();
  if (value == nullptr) return std::nullopt;
  if (value->kind() == ValueKind::String) return std::string(value->as_string());
  if (value->kind() != ValueKind::List) return std::nullopt;
  std::string text;
  bool first = true;
  for (const Value& item : value->as_list()) {
    if (item.is_null()) continue;
    if (item.kind() != ValueKind::String) return std::nullopt;
    // The flag, not an empty text, decides the separator: ["", "a"] gives " a".
    if (!first) text += ' ';
    text += item.as_string();
    first = false;
  }
  // An empty List, or one of Nulls only, gives an empty string rather than nothing.
  return text;
}

}  // namespace tarnel::engine
