#include "visual-core/history/history_recording.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "visual-core/protocol/wire_history_records.h"

namespace tarnel::visual {

namespace {

std::uint64_t history_saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Drops the oldest checkpoints until one of `incoming` bytes fits beside the rest.
void history_make_room(RecoveryHistory& history, std::uint64_t incoming) {
  while (!history.entries.empty() &&
         (history.entries.size() >= kHistoryMaxCheckpoints ||
          history_saturating_add(history.total_bytes, incoming) > kHistoryMaxBytes)) {
    const std::uint64_t size = history.entries.front().size;
    history.total_bytes = size > history.total_bytes ? 0 : history.total_bytes - size;
    history.entries.pop_front();
    if (history.evicted_count != std::numeric_limits<std::uint64_t>::max()) {
      ++history.evicted_count;
    }
  }
}

}  // namespace

HistoryCheckpoint history_checkpoint_of(const SharedView& view) {
  HistoryCheckpoint checkpoint;
  checkpoint.slots = view.slots;
  checkpoint.subset_filters = view.subset_filters;
  checkpoint.appearance = view.appearance;
  checkpoint.caption_by = view.caption_by;
  checkpoint.presentation = view.presentation;
  checkpoint.layout_kernel = view.layout_kernel;
  checkpoint.highlighted = view.highlighted;
  checkpoint.selected = view.selected;
  checkpoint.layout = view.layout;
  checkpoint.last_slice = view.last_slice;
  checkpoint.derived = view.derived;
  checkpoint.calculations = view.calculations;
  return checkpoint;
}

std::expected<std::uint64_t, CoreError> history_checkpoint_size(
    const HistoryCheckpoint& checkpoint) {
  const auto size = engine::json::measure_json(kHistoryMaxBytes, [&](engine::json::JsonWriter& w) {
    return wire_write_history_checkpoint(w, checkpoint);
  });
  if (!size) return std::unexpected(CoreError::request(size.error().message));
  return *size;
}

HistoryAction history_action_clone(const HistoryAction& action) { return action; }

std::expected<bool, CoreError> history_record(SharedView& new_view, const SharedView& old_view,
                                              std::string_view generation,
                                              const std::optional<HistoryAction>& action) {
  if (!action || new_view.content_revision == old_view.content_revision) return false;
  auto checkpoint = std::make_shared<const HistoryCheckpoint>(history_checkpoint_of(old_view));
  const auto size = history_checkpoint_size(*checkpoint);
  if (!size) return std::unexpected(size.error());

  RecoveryHistory& history = new_view.history;
  history_make_room(history, *size);
  RetainedCheckpoint retained;
  retained.entry.id = std::to_string(old_view.revision);
  retained.entry.before = revision_stamp_new(generation, old_view.revision);
  retained.entry.after = revision_stamp_new(generation, new_view.revision);
  retained.entry.action = history_action_clone(*action);
  retained.checkpoint = std::move(checkpoint);
  retained.size = *size;
  history.entries.push_back(std::move(retained));
  history.total_bytes = history_saturating_add(history.total_bytes, *size);
  return true;
}

std::expected<const RetainedCheckpoint*, CoreError> history_find(const RecoveryHistory& history,
                                                                 std::string_view id) {
  for (const RetainedCheckpoint& retained : history.entries) {
    if (retained.entry.id == id) return &retained;
  }
  return std::unexpected(CoreError::request(std::string(kHistoryCheckpointGone)));
}

HistoryListing history_listing(const RecoveryHistory& history) {
  HistoryListing listing;
  listing.entries.reserve(history.entries.size());
  for (const RetainedCheckpoint& retained : history.entries) {
    listing.entries.push_back(retained.entry);
  }
  if (!history.entries.empty()) listing.oldest_available = history.entries.front().entry.id;
  listing.evicted_count = std::to_string(history.evicted_count);
  return listing;
}

}  // namespace tarnel::visual
