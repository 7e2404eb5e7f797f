#pragma once
// The state of the shared view for callers outside the socket channel: the body of GET
// `/api/view-state`, written straight into the response in field order, and the text of the
// agent's `view_state` tool, the same state as a value tree plus "connected_viewers".
//
//   {"stamp","appearance","calculations","caption_by" (string|null),"presentation","subset",
//    "subset_revision","topology_revision" (decimal strings),"protocol_version","graph","tier",
//    "slot_count","live_count","tombstone_count","link_count","types","instances_by_type",
//    "last_slice" (object|null),"bounds","layout_kernel","geometry_caveat"}
//
// The report comes whole from the session, taken under the view's read lock, which is released
// before anything is written: the caveat is already chosen and the tally already ordered.
//
// The tool's tree differs from the body only as a tree does: every object's keys in ascending byte
// order, 32-bit floats widened to the doubles they are, and the extra "connected_viewers" (the
// browser sockets subscribed at that moment, read after the report).

#include <cstdint>
#include <string>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/view_state.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] json::WriteStatus write_view_state_json_response(
    json::JsonWriter& out, const visual::ViewStateReport& report);

// The tool's tree: the report with "connected_viewers".
[[nodiscard]] json::Value serialize_view_state_to_value(const visual::ViewStateReport& report,
                                                        std::uint64_t connected_viewers);

// The tool's text content: the compact text of that tree.
[[nodiscard]] std::string view_state_tool_text(const visual::ViewStateReport& report,
                                               std::uint64_t connected_viewers);

}  // namespace tarnel::server
