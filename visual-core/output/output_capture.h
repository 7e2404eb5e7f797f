#pragma once
// Output capture: every server-side output of the shared view (a picture, an export file, their
// previews and downloads) starts from one frozen capture. `output_capture_view` copies the view
// under the read lock, checks that the caller saw the current state (stamp and subset revision),
// chooses the scope's instance nodes and relations, and copies them with all their properties into
// a private new graph, beside the picture's scene:
//
//   "visible"         the subset's visible nodes and the retained relation records whose ids are
//                     visible; a record with an endpoint outside them is refused
//   "loaded-induced"  every loaded node and every relation of the source graph between two of
//                     them, found once from its source, whatever the view hid or never loaded
//
// Nodes are captured in ascending source index; the captured graph's node i is `nodes[i]`.
// Relations are added in ascending source index, so a node's outgoing walk of the captured graph
// (newest first) is the order the exporters write them in, and `edge_ids[i]` is the source index
// of exported relation i.
//
// Bounded before it is done: 1 to 5,000 nodes, at most 20,000 relations, at most 4,096 properties
// per item, and the charges of capture_budget.h within 10 seconds; a stopping server (the session's
// stop flag) ends it with "Query cancelled". A stale stamp or subset revision is a Conflict; every
// other refusal a Request error with one sentence. No session lock
// is held after the copy of the view; the graph is read under one read scope for the whole
// capture, scene included. The shared view is never changed.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/deadline.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/output/capture_output_request.h"
#include "visual-core/output/output_scope.h"
#include "visual-core/render/scene.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;

inline constexpr std::uint32_t kOutputMaxNodes = 5'000;
inline constexpr std::uint32_t kOutputMaxRelations = 20'000;
inline constexpr std::uint32_t kOutputMaxProperties = 4'096;

inline constexpr std::string_view kOutputIdentityNote =
    "nodes array position is the export-local JSON/CSV/GEXF node index and GraphML n<index>; "
    "edge_ids array position is the exported relation order, GraphML e<index>, and numeric GEXF "
    "edge index. Values are generation-scoped source handles/edge IDs, not durable keys.";

struct CapturedOutput {
  // The captured nodes and relations and nothing else; private to the capture's owner.
  std::shared_ptr<engine::DirGraph> graph;
  RevisionStamp stamp;
  // Decimal digits.
  std::string subset_revision;
  // The index of each captured node in `graph`, in capture order.
  std::vector<std::uint32_t> graph_nodes;
  // The source handle of each captured node, in capture order.
  std::vector<NodeHandle> nodes;
  // The source relation index of each captured relation, in exported relation order.
  std::vector<std::uint32_t> edge_ids;
  std::string identity_note;
  Scene scene;
  // The budget's conservative bound of the encoded export size.
  std::uint64_t encoded_estimate = 0;
  PresentationSettings presentation;
  OutputScope scope = OutputScope::Visible;
  // Some captured relation has a property named "source", "target" or "type".
  bool relation_property_conflict = false;
  // The stop flag of the captured session: the drawing and the export of the capture stop at it
  // too.
  std::optional<engine::CancelFlag> stop;
};

[[nodiscard]] std::expected<CapturedOutput, CoreError> output_capture_view(
    const Session& session, const CaptureOutputRequest& request);

// One handle per node index, in order.
[[nodiscard]] std::vector<NodeHandle> node_handles_of(const std::vector<std::uint32_t>& nodes,
                                                      const std::string& generation);

}  // namespace tarnel::visual
