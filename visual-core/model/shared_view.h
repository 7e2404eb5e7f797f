#pragma once
// The shared view: the whole mutable exploration state of a session, which every client sees and
// acts on. It is never changed in place while shared: a change is computed on a deep copy and
// installed whole by the session's commit (session/session_commit.h). Every installed view carries
// a higher `revision`; the other three counters rise only when their part of the view changed.
//
// Members 1 to 14 are the owned parts, in the order a deep copy copies them; 15 to 20 are the
// counters and settings. A deep copy copies everything but the history's checkpoints, which are
// immutable and shared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct SharedView {
  SlotTable slots;                                        // 1
  std::optional<SavedViewMarker> saved_view;              // 2
  RecoveryHistory history;                                // 3
  std::vector<SubsetFilter> subset_filters;               // 4: as last requested
  SubsetSnapshot subset;                                  // 5: as evaluated
  Appearance appearance;                                  // 6
  AppearanceMapping appearance_mapping;                   // 7
  std::vector<CalculationMeta> calculations;              // 8: at most eight
  std::optional<std::string> caption_by;                  // 9
  std::vector<ViewReference> highlighted;                 // 10
  std::vector<ViewReference> selected;                    // 11
  std::optional<ServerLayout> layout;                     // 12
  std::optional<LastSlice> last_slice;                    // 13
  DerivedColumnValues derived;                            // 14
  std::uint64_t revision = 0;                             // 15
  std::uint64_t topology_revision = 0;                    // 16
  std::uint64_t subset_revision = 0;                      // 17
  std::uint64_t content_revision = 0;                     // 18
  PresentationSettings presentation;                      // 19
  LayoutKernel layout_kernel = LayoutKernel::Simulation;  // 20
};

// The initial view around the slot table that the type catalogue filled; every other member at its
// initial value.
[[nodiscard]] SharedView shared_view_new(SlotTable slots);

// A deep copy, member by member; the history's checkpoints are shared, not copied.
[[nodiscard]] SharedView shared_view_clone(const SharedView& view);

}  // namespace tarnel::visual
