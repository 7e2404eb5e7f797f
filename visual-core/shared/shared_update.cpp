#include "visual-core/shared/shared_update.h"

#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_snapshot.h"

namespace tarnel::visual {
namespace json = engine::json;

json::WriteStatus wire_write_shared_wire_meta(json::JsonWriter& out, const SharedWireMeta& meta) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_bool("restored", meta.restored));
  TARNEL_TRY_VOID(out.field_bool("compacted", meta.compacted));
  TARNEL_TRY_VOID(wire_write_field_snapshot(out, meta.snapshot));
  TARNEL_TRY_VOID(out.field_optional_string("request_id", meta.request_id));
  TARNEL_TRY_VOID(wire_write_field_focus(out, meta.focus));
  TARNEL_TRY_VOID(wire_write_field_mutation_kind(out, "mutation_kind", meta.mutation_kind));
  return out.end_object();
}

std::expected<std::string, CoreError> shared_wire_meta_json(const SharedWireMeta& meta) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  if (!wire_write_shared_wire_meta(writer, meta)) {
    return std::unexpected(CoreError::request("internal error: shared metadata serializes"));
  }
  return std::move(sink).take();
}

std::expected<FrameGroup, CoreError> protocol_encode_shared_update(const SharedWireMeta& meta,
                                                                   std::span<const float> points,
                                                                   std::span<const float> links) {
  TARNEL_TRY(const std::string payload, shared_wire_meta_json(meta));
  FrameGroup group;
  protocol_push_frame(group, MessageType::SharedUpdate, payload);
  protocol_push_chunked(group, MessageType::Points, points, kChunkTargetBytes);
  protocol_push_chunked(group, MessageType::Links, links, kChunkTargetBytes);
  protocol_mark_terminal(group);
  return group;
}

}  // namespace tarnel::visual
