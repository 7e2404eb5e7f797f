/*
 * Converts between the value tree and buffered content by walking one and building the other, kind
 * by kind. Both directions copy what they read and recurse once per nesting level, so stack use
 * grows with the depth of the value.
 */
#include "engine/base/json/content.h"

namespace tarnel::engine::json {

Content Content::from_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
      return Content();
    case ValueKind::Bool:
      return Content(value.as_bool());
    case ValueKind::Number:
      return Content(value.as_number());
    case ValueKind::String:
      return Content(value.as_string());
    case ValueKind::Array: {
      Elements elements;
      elements.reserve(value.as_array().size());
      for (const Value& item : value.as_array()) elements.push_back(from_value(item));
      return Content(std::move(elements));
    }
    case ValueKind::Object: {
      Entries entries;
      entries.reserve(value.as_object().size());
      for (const auto& [key, item] : value.as_object()) entries.emplace_back(key, from_value(item));
      return Content(std::move(entries));
    }
  }
  // The six cases above all return; this only gives the function a result after the switch.
  return Content();
}

Value Content::to_value() const {
  switch (kind()) {
    case ValueKind::Null:
      return Value();
    case ValueKind::Bool:
      return Value(as_bool());
    case ValueKind::Number:
      return Value(as_number());
    case ValueKind::String:
      return Value(as_string());
    case ValueKind::Array: {
      Array array;
      array.reserve(elements().size());
      for (const Content& item : elements()) array.push_back(item.to_value());
      return Value(std::move(array));
    }
    case ValueKind::Object: {
      Object object;
      // Entries go in in their stored order, so for {"a":1,"a":2} the 2 is inserted second and is
      // the value that stays.
      for (const auto& [key, item] : entries()) object.insert(key, item.to_value());
      return Value(std::move(object));
    }
  }
  return Value();
}

}  // namespace tarnel::engine::json
