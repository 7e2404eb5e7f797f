/*
 * Gathers the facts of a session into a `SessionInfo`, writes them as JSON and wraps that text in
 * a frame group. Only the two slot counts come from the live view and need its lock; the rest
 * comes from constants and from what the session fixed at construction. An error at one stage
 * skips the later ones and is returned to the caller, so no partly filled group gets out.
 */
#include "visual-core/session/session_info.h"

#include <algorithm>
#include <limits>

#include "visual-core/core_version.h"
#include "visual-core/model/session_limits.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/session/session.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

// Saturates instead of wrapping: 4,294,967,296 gives 4,294,967,295, where a plain cast would give
// 0.
std::uint32_t session_info_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::expected<SessionInfo, CoreError> session_build_info(const Session& session) {
  SessionInfo info;
  {
    // Both counts are read under one guard, so they describe the same view. The block releases the
    // lock before the strings and statistics are copied.
    TARNEL_TRY(const auto guard, session_read_lock(session));
    info.slot_count = guard.view().slots.next_slot;
    info.tombstone_count = session_info_u32(guard.view().slots.tombstone_count);
  }
  info.generation = session.generation();
  info.core_version = kCoreVersion;
  info.graph = session.graph();
  info.tier = session.catalogue()->meta.tier;
  info.max_expansion_nodes = kMaxExpansionNodes;
  info.max_query_rows = kMaxQueryRows;
  // Only the whole seconds are reported: a time-out of 1 second and 500,000,000 nanoseconds shows
  // as 1.
  info.query_timeout_secs = session_info_u32(session.query_timeout().secs);
  info.stats = session.catalogue()->meta.stats;
  return info;
}

json::WriteStatus wire_write_session_info(json::JsonWriter& out, const SessionInfo& info) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("generation", info.generation));
  // `session_build_info` does not assign this member, so for its results the value written is the
  // one a `SessionInfo` starts with.
  TARNEL_TRY_VOID(out.field_u32("protocol_version", info.protocol_version));
  TARNEL_TRY_VOID(out.field_string("core_version", info.core_version));
  TARNEL_TRY_VOID(out.field_string("graph", info.graph));
  TARNEL_TRY_VOID(wire_write_field_detail_tier(out, info.tier));
  TARNEL_TRY_VOID(out.field_u32("slot_count", info.slot_count));
  TARNEL_TRY_VOID(out.field_u32("tombstone_count", info.tombstone_count));
  TARNEL_TRY_VOID(out.field_u32("max_expansion_nodes", info.max_expansion_nodes));
  TARNEL_TRY_VOID(out.field_u32("max_query_rows", info.max_query_rows));
  TARNEL_TRY_VOID(out.field_u32("query_timeout_secs", info.query_timeout_secs));
  TARNEL_TRY_VOID(wire_write_field_stats(out, info.stats));
  return out.end_object();
}

std::expected<std::string, CoreError> session_info_json(const SessionInfo& info) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  if (!wire_write_session_info(writer, info)) {
    return std::unexpected(CoreError::request("SessionInfo is plain data and always serializes"));
  }
  return std::move(sink).take();
}

std::expected<FrameGroup, CoreError> protocol_encode_session_info(const Session& session) {
  TARNEL_TRY(const SessionInfo info, session_build_info(session));
  TARNEL_TRY(const std::string payload, session_info_json(info));
  FrameGroup group;
  protocol_push_frame(group, MessageType::SessionInfo, payload);
  // This single frame is the whole group, so the group is marked terminal right after the push.
  protocol_mark_terminal(group);
  return group;
}

}  // namespace tarnel::visual
