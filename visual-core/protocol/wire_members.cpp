/*
 * Holds the shared pieces from which larger records are assembled: named members, which need an
 * object the caller has already opened, and bare values, which need a key or an open array before
 * them. Lists are streamed element by element in stored order, with the elements handed to the
 * reference and value writers. The first failure stops the walk and goes back to the caller.
 */
#include "visual-core/protocol/wire_members.h"

#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

// The wire text is whatever layout_kernel_name returns, so renaming a kernel there changes both
// layout metadata and bookmark layouts.
json::WriteStatus wire_write_field_layout_kernel(json::JsonWriter& out, std::string_view key,
                                                 LayoutKernel kernel) {
  return out.field_string(key, layout_kernel_name(kernel));
}

json::WriteStatus wire_write_field_typed_values(json::JsonWriter& out, std::string_view key,
                                                std::span<const TypedValue> values) {
  TARNEL_TRY_VOID(out.key(key));
  TARNEL_TRY_VOID(out.begin_array());
  for (const TypedValue& value : values) TARNEL_TRY_VOID(wire_write_typed_value(out, value));
  return out.end_array();
}

json::WriteStatus wire_write_field_view_references(json::JsonWriter& out, std::string_view key,
                                                   std::span<const ViewReference> references) {
  TARNEL_TRY_VOID(out.key(key));
  TARNEL_TRY_VOID(out.begin_array());
  for (const ViewReference& reference : references) {
    TARNEL_TRY_VOID(wire_write_view_reference(out, reference));
  }
  return out.end_array();
}

json::WriteStatus write_node_handles_field_json(json::JsonWriter& out, std::string_view key,
                                                std::span<const NodeHandle> handles) {
  TARNEL_TRY_VOID(out.key(key));
  TARNEL_TRY_VOID(out.begin_array());
  for (const NodeHandle& handle : handles) TARNEL_TRY_VOID(wire_write_node_handle(out, handle));
  return out.end_array();
}

// Component order is the iteration order of Rgba itself; reordering that type would swap channels
// on the wire.
json::WriteStatus wire_write_color(json::JsonWriter& out, const Rgba& color) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const float component : color) TARNEL_TRY_VOID(out.f32(component));
  return out.end_array();
}

json::WriteStatus wire_write_json_values(json::JsonWriter& out,
                                         std::span<const json::Value> values) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const json::Value& value : values) TARNEL_TRY_VOID(out.value(value));
  return out.end_array();
}

json::WriteStatus wire_write_field_bookmark_layout(json::JsonWriter& out,
                                                   const BookmarkLayout& layout) {
  TARNEL_TRY_VOID(out.key("layout"));
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_field_layout_kernel(out, "kernel_requested", layout.kernel_requested));
  TARNEL_TRY_VOID(wire_write_field_layout_kernel(out, "kernel_chosen", layout.kernel_chosen));
  TARNEL_TRY_VOID(out.key("seed"));
  // The key "seed" is already written, so both branches must produce exactly one value; dropping
  // the null branch would leave a key without a value.
  if (layout.seed) {
    TARNEL_TRY_VOID(wire_write_bookmark_reference(out, *layout.seed));
  } else {
    TARNEL_TRY_VOID(out.null());
  }
  TARNEL_TRY_VOID(out.key("positions"));
  TARNEL_TRY_VOID(out.begin_array());
  // A position names its node by a bookmark reference rather than by array index. With x 1.5 and y
  // 0.25 the element is {"reference":...,"x":1.5,"y":0.25}.
  for (const BookmarkPosition& position : layout.positions) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("reference"));
    TARNEL_TRY_VOID(wire_write_bookmark_reference(out, position.reference));
    TARNEL_TRY_VOID(out.field_f32("x", position.x));
    TARNEL_TRY_VOID(out.field_f32("y", position.y));
    TARNEL_TRY_VOID(out.end_object());
  }
  TARNEL_TRY_VOID(out.end_array());
  return out.end_object();
}

}  // namespace tarnel::visual
