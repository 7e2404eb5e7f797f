#pragma once
// What a view publishes: `SharedSnapshotMeta`, the complete state of one view as every client
// sees it (members in the order of its JSON keys), and `SharedPublication`, the snapshot with the
// two float arrays that travel beside it (the position of every slot, x then y, and one source,
// target pair of slots per view edge), and what the publisher tells clients about the change that
// made the revision. A committed change broadcasts its publication, and a newly connected client
// receives the publication of the current view (shared_publication.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct SharedSnapshotMeta {
  RevisionStamp stamp;
  // Decimal digits of the view's counters.
  std::string topology_revision;
  std::string subset_revision;
  std::string content_revision;
  std::optional<SavedViewMarker> saved_view;
  HistoryListing history;
  PresentationSettings presentation;
  // The full slice of every live slot; its points and links travel in the publication's arrays.
  GraphSliceMeta slice;
  SubsetSnapshot subset;
  Appearance appearance;
  AppearanceMapping appearance_mapping;
  std::vector<CalculationMeta> calculations;
  std::optional<std::string> caption_by;
  std::vector<ViewReference> highlighted;
  std::vector<ViewReference> selected;
  LayoutKernel layout_kernel = LayoutKernel::Simulation;
  // The metadata of the view's server layout; its points are the publication's positions.
  std::optional<LayoutMeta> layout;
  std::optional<LastSlice> last_slice;

  friend bool operator==(const SharedSnapshotMeta&, const SharedSnapshotMeta&) = default;
};

// A revision made by a graph slice (an expand, collapse, query, search or sync).
struct SliceChange {
  MutationKind kind = MutationKind::Sync;
  // Present when the slot space was compacted while the slice was applied, so that the slots of
  // the new revision are renumbered.
  std::optional<Compaction> compaction;

  friend bool operator==(const SliceChange&, const SliceChange&) = default;
};

struct SharedPublication {
  SharedSnapshotMeta meta;
  // Two floats per slot, slots 0 to slot_count - 1.
  std::vector<float> points;
  // Source and target slot of every view edge, in edge order.
  std::vector<float> links;
  // The revision replaced the view whole (a restore, a recovery, a saved-view marker) rather than
  // applying an action to it.
  bool restored = false;
  // The slice that made the revision; absent for every other kind of change.
  std::optional<SliceChange> change;
  // The id the requesting client attached to the change.
  std::optional<std::string> request_id;
  // The slots the change asks clients to bring into view.
  std::optional<Focus> focus;
};

}  // namespace tarnel::visual
