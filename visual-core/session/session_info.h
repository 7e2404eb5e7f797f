#pragma once
// `SessionInfo`: what a client learns about the session when it connects (the SESSION_INFO frame
// on the socket) and what the session route of the API answers: the session's generation and
// graph label, the versions, the catalogue's tier and totals, the slot table's size and the fixed
// limits. JSON members in this order, all present, none null:
//
//   {"generation", "protocol_version" (10), "core_version" ("0.1.12"), "graph", "tier",
//    "slot_count", "tombstone_count", "max_expansion_nodes" (5000), "max_query_rows" (5000),
//    "query_timeout_secs", "stats": {node_count, edge_count, node_type_count,
//    relationship_type_count, core_type_count}}

#include <cstdint>
#include <expected>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::visual {

class Session;

struct SessionInfo {
  std::string generation;
  std::uint32_t protocol_version = kProtocolVersion;
  std::string core_version;
  std::string graph;
  DetailTier tier = DetailTier::Full;
  // The slot table's next slot (slots in use, tombstones included).
  std::uint32_t slot_count = 0;
  // Saturated at the largest u32.
  std::uint32_t tombstone_count = 0;
  std::uint32_t max_expansion_nodes = 0;
  std::uint32_t max_query_rows = 0;
  // The query time-out's whole seconds, saturated at the largest u32.
  std::uint32_t query_timeout_secs = 0;
  MetaGraphStats stats;

  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

// The session's info, the slot table read under the view's read lock ("shared state lock
// poisoned" when that fails). Requires: the session holds its catalogue.
[[nodiscard]] std::expected<SessionInfo, CoreError> session_build_info(const Session& session);

// The record as its JSON object.
[[nodiscard]] engine::json::WriteStatus wire_write_session_info(engine::json::JsonWriter& out,
                                                                const SessionInfo& info);

// The compact JSON text of the record. A writer failure, impossible for this plain data, is the
// internal error "SessionInfo is plain data and always serializes".
[[nodiscard]] std::expected<std::string, CoreError> session_info_json(const SessionInfo& info);

// The SESSION_INFO message: one terminal frame of type 4 whose payload is the session's info.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_session_info(
    const Session& session);

}  // namespace tarnel::visual
