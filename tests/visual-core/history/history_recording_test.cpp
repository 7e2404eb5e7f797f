/*
 * Exercises history_record, which keeps the state from before a content change as a checkpoint,
 * together with the lookup, listing and size functions that read the result. A helper copies a
 * view, advances its revisions and passes both versions on, so the new view's history receives the
 * old view's state. Retention has two limits, pushed separately here: twenty entries, and
 * kHistoryMaxBytes of serialized text. Passing either one evicts from the oldest end, while a
 * checkpoint too large to fit alone is refused. Several tests also check that total_bytes and
 * evicted_count still agree with the entries held.
 */
#include "visual-core/history/history_recording.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/base/json/counting_writer.h"
#include "visual-core/protocol/wire_history_records.h"

namespace tarnel::visual {
namespace history_recording_tests {
namespace {

// The expectations below spell this generation out as "g" in their stamps, so the two have to
// change together.
constexpr std::string_view kGeneration = "g";

HistoryAction action_of(std::string kind) {
  HistoryAction action;
  action.kind = std::move(kind);
  return action;
}

// A view at `revision` whose content revision is its revision.
SharedView view_at(std::uint64_t revision) {
  SlotTable table;
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns without a value and
  // does not compile in a function that returns a view.
  EXPECT_TRUE(slot_for_type(table, "T").has_value());
  SharedView view = shared_view_new(std::move(table));
  view.revision = revision;
  view.content_revision = revision;
  return view;
}

// Records the change from `view`'s revision to the next one, with content moved, into `view`.
std::expected<bool, CoreError> record_next(SharedView& view, const HistoryAction& action) {
  // The copy has to be taken before the counters move: it supplies both the earlier revision and
  // the state to be kept.
  const SharedView old_view = view;
  view.revision += 1;
  view.content_revision += 1;
  return history_record(view, old_view, kGeneration, action);
}

// Measures the view as if it were recorded now. A failed measurement makes value() throw, which
// fails the calling test.
std::uint64_t checkpoint_size(const SharedView& view) {
  return history_checkpoint_size(history_checkpoint_of(view)).value();
}

TEST(HistoryRecording, RecordsNothingWithoutAnActionOrAContentChange) {
  SharedView old_view = view_at(3);
  SharedView new_view = view_at(4);
  // Content moved from 3 to 4 here, so the missing action alone is what stops the recording.
  EXPECT_FALSE(history_record(new_view, old_view, kGeneration, std::nullopt).value());
  // Now the reverse: an action is given and revision still differs, but equal content revisions
  // mean there is nothing to recover.
  new_view.content_revision = old_view.content_revision;
  EXPECT_FALSE(history_record(new_view, old_view, kGeneration, action_of("expand")).value());
  EXPECT_TRUE(new_view.history.entries.empty());
  EXPECT_EQ(new_view.history.total_bytes, 0u);
}

TEST(HistoryRecording, TheChangeFrom41To42IsCheckpoint41) {
  SharedView view = view_at(41);
  view.caption_by = "name";
  HistoryAction action = action_of("expand");
  action.target = ViewReference::type("T");
  ASSERT_TRUE(record_next(view, action).value());
  ASSERT_EQ(view.history.entries.size(), 1u);
  const RetainedCheckpoint& retained = view.history.entries.front();
  // A checkpoint is named after the revision it restores, not the one the change produced.
  EXPECT_EQ(retained.entry.id, "41");
  EXPECT_EQ(retained.entry.before, (RevisionStamp{"g", "41"}));
  EXPECT_EQ(retained.entry.after, (RevisionStamp{"g", "42"}));
  EXPECT_EQ(retained.entry.action, action);
  // The checkpoint holds the state before the change, and its measured size.
  EXPECT_EQ(retained.checkpoint->caption_by, std::optional<std::string>("name"));
  // Serializes the checkpoint for real, so that the recorded size is compared with the length of
  // actual text and not with a second run of the measuring code.
  const std::string text = engine::json::write_compact([&](engine::json::JsonWriter& w) {
    return wire_write_history_checkpoint(w, *retained.checkpoint);
  });
  EXPECT_EQ(retained.size, text.size());
  EXPECT_EQ(view.history.total_bytes, text.size());

  const auto found = history_find(view.history, "41");
  ASSERT_TRUE(found.has_value());
  // The lookup yields a pointer to the entry inside the history, not to a copy, so it depends on
  // that entry staying in place.
  EXPECT_EQ(*found, &retained);
  // "4" is a prefix of the stored "41", so this also shows that ids match as a whole.
  const auto gone = history_find(view.history, "4");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(core_error_display(gone.error()),
            "recovery checkpoint is no longer available; inspect oldest_available");
}

TEST(HistoryRecording, TheTwentyFirstCheckpointEvictsTheOldest) {
  SharedView view = view_at(0);
  // Starting at revision 0, twenty changes leave the ids 0 to 19, which fills the history without
  // evicting.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(record_next(view, action_of("a")).value());
  EXPECT_EQ(history_listing(view.history).oldest_available, std::optional<std::string>("0"));
  EXPECT_EQ(view.history.evicted_count, 0u);
  // Adds id 20 and pushes out id 0, so the listing now runs from 1 to 20.
  ASSERT_TRUE(record_next(view, action_of("a")).value());
  EXPECT_EQ(view.history.entries.size(), 20u);
  const HistoryListing listing = history_listing(view.history);
  EXPECT_EQ(listing.evicted_count, "1");
  EXPECT_EQ(listing.oldest_available, std::optional<std::string>("1"));
  EXPECT_EQ(listing.entries.back().id, "20");
  ASSERT_FALSE(history_find(view.history, "0").has_value());
  // Recomputes the sum from the survivors: an eviction that forgot to subtract its size would show
  // up here.
  std::uint64_t total = 0;
  for (const RetainedCheckpoint& retained : view.history.entries) total += retained.size;
  EXPECT_EQ(view.history.total_bytes, total);
}

TEST(HistoryRecording, AFreshListingIsEmpty) {
  const HistoryListing listing = history_listing(RecoveryHistory{});
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_EQ(listing.oldest_available, std::nullopt);
  EXPECT_EQ(listing.evicted_count, "0");
}

TEST(HistoryRecording, EvictionsSaturate) {
  SharedView view = view_at(0);
  view.history.evicted_count = std::numeric_limits<std::uint64_t>::max();
  // The last of the 21 changes evicts one entry; a plain increment would wrap the counter to 0.
  for (int i = 0; i < 21; ++i) ASSERT_TRUE(record_next(view, action_of("a")).value());
  EXPECT_EQ(view.history.evicted_count, std::numeric_limits<std::uint64_t>::max());
}

// Pads the caption of `view` so that its checkpoint measures exactly `size` bytes.
void pad_checkpoint_to(SharedView& view, std::uint64_t size) {
  // An empty caption rather than none, so the base size already counts the quotes around the
  // string.
  view.caption_by = "";
  const std::uint64_t base = checkpoint_size(view);
  ASSERT_LE(base, size);
  // The letter c needs no JSON escape and takes one byte, so each added character grows the
  // checkpoint by exactly one.
  view.caption_by = std::string(size - base, 'c');
  ASSERT_EQ(checkpoint_size(view), size);
}

TEST(HistoryRecording, ALargeCheckpointEvictsAsManyAsNeeded) {
  SharedView view = view_at(0);
  // Three checkpoints of 6 MiB fit two at a time.
  for (int i = 0; i < 3; ++i) {
    // Rounds record ids 0, 1 and 2. The third would bring the total to 18 MiB, over the 16 MiB
    // limit, so id 0 goes and 12 MiB remain.
    pad_checkpoint_to(view, 6u << 20);
    ASSERT_TRUE(record_next(view, action_of("a")).value());
  }
  EXPECT_EQ(view.history.entries.size(), 2u);
  EXPECT_EQ(view.history.evicted_count, 1u);
  EXPECT_EQ(view.history.total_bytes, 12u << 20);
  EXPECT_LE(view.history.total_bytes, kHistoryMaxBytes);

  // Exactly 16 MiB fits alone, after everything else is evicted.
  pad_checkpoint_to(view, kHistoryMaxBytes);
  // Records id 3. Ids 1 and 2 both have to go to make room, which raises the evicted count from 1
  // to 3.
  ASSERT_TRUE(record_next(view, action_of("a")).value());
  EXPECT_EQ(view.history.entries.size(), 1u);
  EXPECT_EQ(view.history.evicted_count, 3u);
  EXPECT_EQ(view.history.total_bytes, kHistoryMaxBytes);
  EXPECT_EQ(history_listing(view.history).oldest_available, std::optional<std::string>("3"));

  // One byte more refuses the change and leaves the history as it was.
  view.caption_by->push_back('c');
  // Kept for comparison after the refusal. Checkpoints are held through shared pointers, so this
  // copy refers to the same objects.
  const RecoveryHistory before = view.history;
  const SharedView old_view = view;
  SharedView new_view = view;
  new_view.revision += 1;
  new_view.content_revision += 1;
  const auto refused = history_record(new_view, old_view, kGeneration, action_of("a"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(core_error_display(refused.error()),
            "serialized value exceeds its 16777216 byte limit");
  EXPECT_EQ(new_view.history.entries.size(), 1u);
  // Compares pointers, so the surviving checkpoint must be the same object and not an equal one
  // made again. The refusal must come without evicting it first.
  EXPECT_EQ(new_view.history.entries.front().checkpoint, before.entries.front().checkpoint);
  EXPECT_EQ(new_view.history.evicted_count, 3u);
  EXPECT_EQ(new_view.history.total_bytes, kHistoryMaxBytes);
}

TEST(HistoryRecording, ACheckpointCopiesTheTwelveParts) {
  SharedView view = view_at(5);
  // Lists and optional members are filled in because an empty one would compare equal even if the
  // copy skipped it.
  view.subset_filters = {SubsetFilter{"a", true, {SubsetPredicate::HideIsolated{}}}};
  view.appearance = appearance_settings_new("c", "s");
  view.caption_by = "t";
  view.presentation.label_density = 0.5f;
  view.layout_kernel = LayoutKernel::Geo;
  view.highlighted = {ViewReference::type("T")};
  view.selected = {ViewReference::node({"g", 1})};
  view.layout = ServerLayout{LayoutMeta{}, {1.0f, 2.0f}};
  view.last_slice = LastSlice{};
  view.derived[{"c", "d"}].text = "x";
  view.calculations = {CalculationMeta{}};
  // Not part of a checkpoint:
  view.subset.counts.loaded_nodes = 9;
  // Set although HistoryCheckpoint is not compared on it: the marker and the subset counts belong
  // to the live view and are not restored with a checkpoint.
  view.saved_view = SavedViewMarker{};
  const HistoryCheckpoint c = history_checkpoint_of(view);
  EXPECT_EQ(c.slots, view.slots);
  EXPECT_EQ(c.subset_filters, view.subset_filters);
  EXPECT_EQ(c.appearance, view.appearance);
  EXPECT_EQ(c.caption_by, view.caption_by);
  EXPECT_EQ(c.presentation, view.presentation);
  EXPECT_EQ(c.layout_kernel, LayoutKernel::Geo);
  EXPECT_EQ(c.highlighted, view.highlighted);
  EXPECT_EQ(c.selected, view.selected);
  EXPECT_EQ(c.layout, view.layout);
  EXPECT_EQ(c.last_slice, view.last_slice);
  EXPECT_EQ(c.derived, view.derived);
  EXPECT_EQ(c.calculations, view.calculations);
}

}  // namespace
}  // namespace history_recording_tests
}  // namespace tarnel::visual
