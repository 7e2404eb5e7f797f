#pragma once
// Building what the session publishes: the full slice of a view (every live slot), the history
// listing, and the `SharedPublication` of a view (shared_snapshot.h) that a committed change
// broadcasts and a newly connected client receives.
//
// The full slice lists one slice node per node slot in slot order (type slots are not listed),
// every tombstone and every view edge, with bounds returned = total and nothing truncated. Its
// points are the first positions of slots 0 to slot_count - 1 (slots/spiral_positions.h), NaN, NaN
// at a tombstone, as a server layout has it; its links the source and target slot of every edge.
//
// A publication's points are the server layout's when the view holds one, else the full slice's.
//
// Locks: the functions on a session value (`session_full_slice`, `session_snapshot_meta`) take only
// that value's own read lock, which is uncontended for a private value; `session_sync_publication`
// holds the live read lock only while it pins the view, `session_history` while it copies.

#include <expected>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/slice.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

struct FullSlice {
  GraphSliceMeta slice;
  std::vector<float> points;
  std::vector<float> links;
};

[[nodiscard]] std::expected<FullSlice, CoreError> session_full_slice(const Session& session);

// The publication of the view that `session` (usually a private value) holds.
[[nodiscard]] std::expected<SharedPublication, CoreError> session_snapshot_meta(
    const Session& session);

// The publication of the live view, built on the view pinned under the read lock.
[[nodiscard]] std::expected<SharedPublication, CoreError> session_sync_publication(
    const Session& session);

struct SessionHistory {
  RevisionStamp stamp;
  HistoryListing history;
};

// The live stamp and history listing, taken together under one read lock.
[[nodiscard]] std::expected<SessionHistory, CoreError> session_history(const Session& session);

}  // namespace tarnel::visual
