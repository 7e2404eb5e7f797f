#pragma once
// The view-state report and the request runner for callers that hold no revision.
//
// `session_view_state` tells a caller what is on the shared screen right now: the slot space, the
// node types with their on-screen instance counts, the instance counts by type, tombstones and
// links, the bounds of the last change, who owns the arrangement and what may be said about it,
// and the appearance, calculation, presentation and subset state. It answers the view-state route
// of the API and the agent's view_state tool, and feeds the renderer's live-view scene; it holds
// the read lock for the whole build, so the report is one moment of the view.
//
// `session_run_request` runs one decoded request with no expected revision and no request id.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/actions/session_action.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/request.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/subset.h"

namespace tarnel::visual {

class Session;

inline constexpr std::string_view kStaticLayoutCaveat =
    "This view is under a static layout THIS SERVER computed (`layout_kernel` names the kernel): "
    "the viewer's simulation is off, dragging is disabled, and nothing moves a point until the "
    "next layout request. So the arrangement on their screen is the one that was sent, and "
    "relative position is safe to describe — 'the ring around X', 'the island on the left'. Their "
    "camera is still their own, so never name a screen coordinate; and `render` lays out "
    "independently (it folds fans and separates circles for the page it draws), so its picture "
    "may still differ from what they see.";
inline constexpr std::string_view kLiveLayoutCaveat =
    "The live layout runs on the viewer's GPU and the server does not know where the points ended "
    "up (`layout_kernel` is `simulation`). A render of this view is content-identical and "
    "geometry-different: same nodes, same links, same truncation, a different arrangement. "
    "Describe what is in the view, never where it is on the user's screen — or ask for a static "
    "layout, after which the arrangement is this server's own and can be described.";

// One node type of the catalogue whose slot lies in the slot table.
struct ViewStateType {
  std::uint32_t slot = 0;
  std::string name;
  // Members in the graph.
  std::uint32_t count = 0;
  std::vector<std::string> capabilities;
  bool supporting = false;
  // Loaded nodes of this type.
  std::uint32_t instances_on_screen = 0;

  friend bool operator==(const ViewStateType&, const ViewStateType&) = default;
};

struct ViewStateBounds {
  std::uint32_t max_expansion_nodes = 5000;
  std::uint32_t max_query_rows = 5000;
  // The session's query time-out in seconds, capped at the largest u32.
  std::uint32_t query_timeout_secs = 0;

  friend bool operator==(const ViewStateBounds&, const ViewStateBounds&) = default;
};

// Fields in the order of the report's JSON object.
struct ViewStateReport {
  RevisionStamp stamp;
  Appearance appearance;
  std::vector<CalculationMeta> calculations;
  std::optional<std::string> caption_by;
  PresentationSettings presentation;
  SubsetSnapshot subset;
  // Decimal digits.
  std::string subset_revision;
  std::string topology_revision;
  std::uint32_t protocol_version = 10;
  std::string graph;
  DetailTier tier = DetailTier::Full;
  // Slots allocated so far, tombstones included.
  std::uint32_t slot_count = 0;
  std::uint32_t live_count = 0;
  std::uint32_t tombstone_count = 0;
  // Meta edges and instance edges.
  std::uint32_t link_count = 0;
  // In catalogue order.
  std::vector<ViewStateType> types;
  // (node type, loaded nodes of it): by count descending, then name ascending (bytes).
  std::vector<std::pair<std::string, std::uint32_t>> instances_by_type;
  std::optional<LastSlice> last_slice;
  ViewStateBounds bounds;
  LayoutKernel layout_kernel = LayoutKernel::Simulation;
  std::string geometry_caveat;

  friend bool operator==(const ViewStateReport&, const ViewStateReport&) = default;
};

// The static-layout caveat for radial, islands, force and geo; the live-layout one otherwise.
[[nodiscard]] std::string_view geometry_caveat(LayoutKernel kernel);

// The report of the live view; fails only with "shared state lock poisoned".
[[nodiscard]] std::expected<ViewStateReport, CoreError> session_view_state(const Session& session);

// Runs `request` without an expected revision or request id. A read-only kind is answered by the
// action handler and moves nothing. A view-changing kind is submitted, completed and committed
// here, outside any publication lock, and its commit is NOT published: callers that share the
// session with other clients publish their changes themselves and must not use this for them.
// It serves private sessions (a render's own session) and callers that publish nothing. The
// result is the committed change's outcome, or the refusal of the action, the completion or the
// commit.
[[nodiscard]] std::expected<ActionOutcome, CoreError> session_run_request(Session& session,
                                                                          const Request& request);

}  // namespace tarnel::visual
