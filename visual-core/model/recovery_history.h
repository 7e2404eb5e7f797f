#pragma once
// The recovery history of the shared view: for each retained change, what it was and a checkpoint
// of the exploration state before it. Checkpoints are immutable and shared: a deep copy of the
// view shares them (their reference count rises) instead of copying them, so copying a view with a
// long history stays cheap. Recording, bounds and eviction belong to the history code.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// What a checkpointed action was.
struct HistoryAction {
  std::string kind;
  std::optional<std::string> label;
  std::optional<ViewReference> target;
  std::optional<std::string> node_type;
  std::optional<std::string> relationship;
  std::optional<std::string> direction;
  std::optional<std::string> query;
  // True when `query` holds only the beginning of the query text.
  bool query_truncated = false;
  std::optional<BoundInfo> nodes;
  std::optional<BoundInfo> relations;

  friend bool operator==(const HistoryAction&, const HistoryAction&) = default;
};

struct HistoryEntry {
  // The revision the change started from, in decimal.
  std::string id;
  RevisionStamp before;
  RevisionStamp after;
  HistoryAction action;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The restorable state of the view before a change: copies of these members and nothing else.
struct HistoryCheckpoint {
  SlotTable slots;
  std::vector<SubsetFilter> subset_filters;
  Appearance appearance;
  std::optional<std::string> caption_by;
  PresentationSettings presentation;
  LayoutKernel layout_kernel = LayoutKernel::Simulation;
  std::vector<ViewReference> highlighted;
  std::vector<ViewReference> selected;
  std::optional<ServerLayout> layout;
  std::optional<LastSlice> last_slice;
  DerivedColumnValues derived;
  std::vector<CalculationMeta> calculations;
};

struct RetainedCheckpoint {
  HistoryEntry entry;
  std::shared_ptr<const HistoryCheckpoint> checkpoint;
  // The checkpoint's measured size in bytes.
  std::uint64_t size = 0;
};

struct RecoveryHistory {
  // Oldest first.
  std::deque<RetainedCheckpoint> entries;
  std::uint64_t total_bytes = 0;
  // Checkpoints removed to make room since the session began; saturates.
  std::uint64_t evicted_count = 0;
};

// The history as clients see it: every retained entry, oldest first; the id of the oldest retained
// checkpoint, absent when none is; the eviction counter in decimal.
struct HistoryListing {
  std::vector<HistoryEntry> entries;
  std::optional<std::string> oldest_available;
  std::string evicted_count = "0";

  friend bool operator==(const HistoryListing&, const HistoryListing&) = default;
};

}  // namespace tarnel::visual
