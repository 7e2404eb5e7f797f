#pragma once
// Recording the recovery history: for a change that altered the view's content and that its
// submitter described with an action, a checkpoint of the state the change started from.
//
// A checkpoint copies twelve members of the old view (slot table, subset filters, appearance,
// caption field, presentation, layout kernel, highlighted and selected references, server layout,
// last slice, derived-field values, calculations). Its size is the length of its counted JSON form
// (protocol/wire_history_records.h); it is counted, never written. The history keeps at most 20
// checkpoints and 16,777,216 bytes, the new one included: before appending, the oldest are evicted
// while either bound would be passed, and `evicted_count` counts them (saturating). One checkpoint
// over 16,777,216 bytes refuses the change with "serialized value exceeds its 16777216 byte limit".
//
// Checkpoints are immutable once recorded and shared by every copy of the view; an evicted one
// lives on while a copy still holds it. Recording works on a private copy of the view and takes no
// lock.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "visual-core/model/core_error.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/shared_view.h"

namespace tarnel::visual {

inline constexpr std::size_t kHistoryMaxCheckpoints = 20;
inline constexpr std::uint64_t kHistoryMaxBytes = 16'777'216;
inline constexpr std::string_view kHistoryCheckpointGone =
    "recovery checkpoint is no longer available; inspect oldest_available";

// The restorable parts of `view`, copied.
[[nodiscard]] HistoryCheckpoint history_checkpoint_of(const SharedView& view);

// The checkpoint's measured size, or the request error of the 16,777,216-byte limit.
[[nodiscard]] std::expected<std::uint64_t, CoreError> history_checkpoint_size(
    const HistoryCheckpoint& checkpoint);

[[nodiscard]] HistoryAction history_action_clone(const HistoryAction& action);

// Records a checkpoint of `old_view` into `new_view`'s history, whose revisions are already set:
// nothing when `action` is absent or the content revision did not move; otherwise the entry {id:
// the old revision in decimal, before: (generation, old revision), after: (generation, new
// revision), action} after making room. Returns whether a checkpoint was recorded, or the size
// refusal, which leaves `new_view` untouched.
[[nodiscard]] std::expected<bool, CoreError> history_record(
    SharedView& new_view, const SharedView& old_view, std::string_view generation,
    const std::optional<HistoryAction>& action);

// The retained checkpoint whose id equals `id` byte for byte, or the request error
// "recovery checkpoint is no longer available; inspect oldest_available".
[[nodiscard]] std::expected<const RetainedCheckpoint*, CoreError> history_find(
    const RecoveryHistory& history, std::string_view id);

// The history as clients see it: the entries oldest first (copied), the oldest retained id, the
// eviction counter in decimal.
[[nodiscard]] HistoryListing history_listing(const RecoveryHistory& history);

}  // namespace tarnel::visual
