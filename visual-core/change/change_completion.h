#pragma once
// Change completion: every change of the shared view ends here before it is committed. An action
// (or a whole replacement: a restore, a recovery, a saved-view marker) has left a changed view in a
// private session value; completion makes it consistent and ready to publish:
//
//   - the appearance mapping is computed again unless the topology, the appearance settings, the
//     presentation and the derived-field values are all as before; the subset is evaluated again
//     unless the topology, the filters and the derived-field values are (each with a deadline
//     taken when its step begins);
//   - `revision` rises by one; `topology_revision` when the slot table differs; `subset_revision`
//     when the visible nodes or edges differ; `content_revision` unless every compared member is
//     equal (topology, filters, appearance, caption, presentation, highlighted, selected, layout
//     kernel, derived values, calculations, server layout); a counter at its largest value refuses
//     the change with "shared revision exhausted";
//   - after an action that changed the topology, the layout returns to the live simulation;
//   - highlighted and selected references that no longer resolve are dropped;
//   - a saved-view marker turns dirty once the content revision leaves the one it recorded;
//   - a checkpoint of the old view is recorded when the change has an action and moved the content;
//   - a requested saved-view marker is set;
//   - the publication is built and its SHARED_UPDATE record measured against what 4 MiB leaves
//     beside the point and link arrays.
//
// Completion touches only its private inputs and the lock of its own private session value; the
// live session is read for its generation alone. A refusal returns a request error and nothing is
// published or installed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "visual-core/actions/session_action.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::visual {

class Session;

inline constexpr std::size_t kSavedViewNameMaxBytes = 128;
inline constexpr std::uint64_t kSharedUpdateMessageBytes = 4'194'304;
inline constexpr std::uint64_t kSharedUpdateReserveBytes = 1024;

inline constexpr std::string_view kSavedViewNameBytes = "bookmark name must contain 1–128 bytes";

// Whether a saved-view name holds at most 128 bytes and something besides blanks (kept as given,
// blanks included).
[[nodiscard]] bool saved_view_name_fits(std::string_view name);

// "shared revision exhausted"
[[nodiscard]] std::string_view shared_revision_exhausted();

// Equal slot entries in the same slots and equal view edges in the same order.
[[nodiscard]] bool view_topology_eq(const SlotTable& a, const SlotTable& b);
// The same column keys and texts, and per node equal values (`typed_value_eq`).
[[nodiscard]] bool derived_values_eq(const DerivedColumnValues& a, const DerivedColumnValues& b);
// Both absent, or equal metadata and positions equal bit for bit (so NaN at a tombstone equals
// NaN).
[[nodiscard]] bool layout_state_eq(const std::optional<ServerLayout>& a,
                                   const std::optional<ServerLayout>& b);
// Whether every member the content revision compares is equal.
[[nodiscard]] bool view_content_eq(const SharedView& a, const SharedView& b);

// The references, in order, that still resolve in `view`: a node reference whose node has a slot
// (the handle's generation is not compared), a type reference whose type has one.
[[nodiscard]] std::vector<ViewReference> retain_resolvable_references(
    const std::vector<ViewReference>& references, const SharedView& view);

// The limit left to the SHARED_UPDATE record beside `numbers` point and link values: 4,194,304
// less 4 bytes per number and a reserve of 1024; 0 when that reaches 4,194,304.
[[nodiscard]] std::uint64_t shared_update_record_limit(std::size_t numbers);

// The SHARED_UPDATE record frame of `publication`, written against the limit its arrays leave;
// the refusal is the counter's "serialized value exceeds its {} byte limit".
[[nodiscard]] std::expected<Frame, CoreError> shared_update_checked_record(
    const SharedPublication& publication);

// The same check with the frame dropped.
[[nodiscard]] std::expected<void, CoreError> shared_update_size_check(
    const SharedPublication& publication);

// Completes the change that turned `old_view` (a copy of the live view taken when it began) into
// the view of `next` (a private value of `session`). `replacement` is set for a view built whole;
// it keeps its layout through a topology change. The request id was checked where the change
// began (request_id_limit.h). Refusals: the appearance mapping's and the subset's texts, "shared
// revision exhausted", the checkpoint's size, "bookmark name must contain 1–128 bytes", and the
// SHARED_UPDATE size. A completed change takes the view out of `next`, which is left without one
// and only to be dropped.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_complete_change(
    const Session& session, const SharedView& old_view, Session& next, ActionOutcome outcome,
    ChangeDescriptor descriptor, bool replacement);

}  // namespace tarnel::visual
