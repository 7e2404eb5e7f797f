#include "engine/base/json/encode.h"

namespace tarnel::engine::json {

WriteStatus encode_content(JsonWriter& w, const Content& content) {
  switch (content.kind()) {
    case ValueKind::Null:
      return w.null();
    case ValueKind::Bool:
      return w.boolean(content.as_bool());
    case ValueKind::Number:
      return w.value(Value(content.as_number()));
    case ValueKind::String:
      return w.string(content.as_string());
    case ValueKind::Array:
      TARNEL_TRY_VOID(w.begin_array());
      for (const Content& item : content.elements()) TARNEL_TRY_VOID(encode_content(w, item));
      return w.end_array();
    case ValueKind::Object:
      TARNEL_TRY_VOID(w.begin_object());
      for (const auto& [key, item] : content.entries()) {
        TARNEL_TRY_VOID(w.key(key));
        TARNEL_TRY_VOID(encode_content(w, item));
      }
      return w.end_object();
  }
  return w.null();
}

}  // namespace tarnel::engine::json
