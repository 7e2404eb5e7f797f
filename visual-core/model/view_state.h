#pragma once
// `ViewStateReport`: what is on the shared screen at one revision of the view, for callers that do
// not take part in the socket channel (the view-state route, the agent's `view_state` tool, the
// live-view scene of the picture renderer): the slot space, the type nodes with their on-screen
// instance counts, the tally of instances by type, the bound report of the last change, who owns
// the arrangement with the caveat that goes with it, and copies of the appearance, calculation,
// presentation and subset state. Plain data; the session fills it under the view's read lock and
// has already chosen the caveat and ordered the tally when it hands the report out.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/session_limits.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/subset.h"

namespace tarnel::visual {

// The caveat of a view under a layout this server computed ("radial", "islands", "force", "geo").
inline constexpr std::string_view kStaticLayoutCaveat =
    "This view is under a static layout THIS SERVER computed (`layout_kernel` names the kernel): "
    "the viewer's simulation is off, dragging is disabled, and nothing moves a point until the "
    "next layout request. So the arrangement on their screen is the one that was sent, and "
    "relative position is safe to describe \u2014 'the ring around X', 'the island on the left'. "
    "Their camera is still their own, so never name a screen coordinate; and `render` lays out "
    "independently (it folds fans and separates circles for the page it draws), so its picture "
    "may still differ from what they see.";
// The caveat of a view under the browser's live layout ("simulation", and "auto").
inline constexpr std::string_view kLiveLayoutCaveat =
    "The live layout runs on the viewer's GPU and the server does not know where the points ended "
    "up (`layout_kernel` is `simulation`). A render of this view is content-identical and "
    "geometry-different: same nodes, same links, same truncation, a different arrangement. "
    "Describe what is in the view, never where it is on the user's screen \u2014 or ask for a "
    "static layout, after which the arrangement is this server's own and can be described.";

// The caveat that goes with `kernel`.
[[nodiscard]] constexpr std::string_view geometry_caveat_for(LayoutKernel kernel) {
  switch (kernel) {
    case LayoutKernel::Radial:
    case LayoutKernel::Islands:
    case LayoutKernel::Force:
    case LayoutKernel::Geo:
      return kStaticLayoutCaveat;
    case LayoutKernel::Auto:
    case LayoutKernel::Simulation:
      break;
  }
  return kLiveLayoutCaveat;
}

// The fixed limits a caller is told about.
struct ResponseBounds {
  std::uint32_t max_expansion_nodes = kMaxExpansionNodes;
  std::uint32_t max_query_rows = kMaxQueryRows;
  // The query time-out's whole seconds, saturated at the largest u32.
  std::uint32_t query_timeout_secs = 0;

  friend bool operator==(const ResponseBounds&, const ResponseBounds&) = default;
};

// The bounds of a session whose query time-out is `query_timeout_secs` whole seconds.
[[nodiscard]] constexpr ResponseBounds response_bounds_for(std::uint64_t query_timeout_secs) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  return ResponseBounds{kMaxExpansionNodes, kMaxQueryRows,
                        static_cast<std::uint32_t>(std::min(query_timeout_secs, kLargest))};
}

// One node type of the meta-graph as the view sees it.
struct ViewStateType {
  std::uint32_t slot = 0;
  std::string name;
  // Members in the graph.
  std::uint32_t count = 0;
  // A subset of "ts", "geo", "loc", "vec", in that order.
  std::vector<std::string> capabilities;
  bool supporting = false;
  // Instance slots of this type in the view.
  std::uint32_t instances_on_screen = 0;

  friend bool operator==(const ViewStateType&, const ViewStateType&) = default;
};

// Fields in their written order.
struct ViewStateReport {
  RevisionStamp stamp;
  Appearance appearance;
  std::vector<CalculationMeta> calculations;
  std::optional<std::string> caption_by;
  PresentationSettings presentation;
  SubsetSnapshot subset;
  // Decimal digits of the view's counters.
  std::string subset_revision;
  std::string topology_revision;
  std::uint32_t protocol_version = 10;
  std::string graph;
  DetailTier tier = DetailTier::Full;
  // Slots allocated, tombstones included.
  std::uint32_t slot_count = 0;
  std::uint32_t live_count = 0;
  std::uint32_t tombstone_count = 0;
  std::uint32_t link_count = 0;
  // The catalogue's types whose slot lies inside the slot table, in catalogue order.
  std::vector<ViewStateType> types;
  // (node type, instance slots) for every type with one, by count descending, then name.
  std::vector<std::pair<std::string, std::uint32_t>> instances_by_type;
  std::optional<LastSlice> last_slice;
  ResponseBounds bounds;
  LayoutKernel layout_kernel = LayoutKernel::Simulation;
  std::string geometry_caveat;

  friend bool operator==(const ViewStateReport&, const ViewStateReport&) = default;
};

}  // namespace tarnel::visual
