/*
 * Serializes a type catalogue to JSON and wraps it, with its points and links, in one frame group.
 * The record writer goes through small node and edge writers, and the first write that fails ends
 * the whole record. The JSON text is complete before any frame is pushed, so an error yields no
 * partial group.
 */
#include "visual-core/shared/meta_graph_publication.h"

#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

// Fields appear on the wire in the order of these calls, so moving a call changes the JSON text.
json::WriteStatus meta_graph_write_node(json::JsonWriter& out, const MetaGraphNode& node) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("slot", node.slot));
  TARNEL_TRY_VOID(out.field_string("name", node.name));
  TARNEL_TRY_VOID(out.field_u32("count", node.count));
  TARNEL_TRY_VOID(out.field_strings("capabilities", node.capabilities));
  TARNEL_TRY_VOID(out.field_bool("supporting", node.supporting));
  return out.end_object();
}

json::WriteStatus meta_graph_write_edge(json::JsonWriter& out, const MetaGraphEdge& edge) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("source_slot", edge.source_slot));
  TARNEL_TRY_VOID(out.field_u32("target_slot", edge.target_slot));
  TARNEL_TRY_VOID(out.field_string("name", edge.name));
  TARNEL_TRY_VOID(out.field_u32("count", edge.count));
  return out.end_object();
}

}  // namespace

json::WriteStatus wire_write_meta_graph_meta(json::JsonWriter& out, const MetaGraphMeta& meta) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", meta.protocol_version));
  TARNEL_TRY_VOID(wire_write_field_detail_tier(out, meta.tier));
  TARNEL_TRY_VOID(wire_write_field_stats(out, meta.stats));
  // The array is written even when there are no nodes, so a Summary catalogue carries an empty
  // `nodes` list rather than lacking the key.
  TARNEL_TRY_VOID(out.key("nodes"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const MetaGraphNode& node : meta.nodes) TARNEL_TRY_VOID(meta_graph_write_node(out, node));
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.key("edges"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const MetaGraphEdge& edge : meta.edges) TARNEL_TRY_VOID(meta_graph_write_edge(out, edge));
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "node_bound", meta.node_bound));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "edge_bound", meta.edge_bound));
  return out.end_object();
}

// The sink is emptied only after a successful write, so half-written text never reaches the
// caller.
std::expected<std::string, CoreError> meta_graph_meta_json(const MetaGraphMeta& meta) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  if (!wire_write_meta_graph_meta(writer, meta)) {
    return std::unexpected(
        CoreError::request("internal error: MetaGraphMeta is plain data and always serializes"));
  }
  return std::move(sink).take();
}

std::expected<FrameGroup, CoreError> protocol_encode_catalogue_meta_graph(
    const TypeCatalogue& catalogue) {
  TARNEL_TRY(const std::string payload, meta_graph_meta_json(catalogue.meta));
  FrameGroup group;
  // The record goes first, as it holds the counts and slots that give the float chunks after it
  // their meaning.
  protocol_push_frame(group, MessageType::MetaGraphMeta, payload);
  protocol_push_chunked(group, MessageType::Points, catalogue.points, kChunkTargetBytes);
  protocol_push_chunked(group, MessageType::Links, catalogue.links, kChunkTargetBytes);
  // Must follow the last push, because the terminal mark belongs on the group's final frame; with
  // several Links chunks that is the last of them.
  protocol_mark_terminal(group);
  return group;
}

// Dereferences the session's catalogue directly, so the catalogue has to be in place before any
// client is served.
std::expected<FrameGroup, CoreError> protocol_encode_meta_graph(const Session& session) {
  return protocol_encode_catalogue_meta_graph(*session.catalogue());
}

}  // namespace tarnel::visual
