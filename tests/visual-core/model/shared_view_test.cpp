/*
 * Checks how a SharedView starts out and what cloning it shares. A new view takes its slot table
 * from the caller and has nothing else recorded, with its revisions at 0. A clone is independent
 * of its source except for the history checkpoints, which both reach through shared pointers. The
 * clone test therefore looks at addresses and use counts as well as at values.
 */
#include "visual-core/model/shared_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnel::visual {
namespace shared_view_tests {
namespace {

TEST(SharedViewNew, HoldsTheSlotTableAndEveryOtherMemberAtItsInitialValue) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "Person").has_value());
  // Passed without a move, because the table is compared with the view's slots below.
  const SharedView view = shared_view_new(table);
  EXPECT_EQ(view.slots, table);
  EXPECT_FALSE(view.saved_view.has_value());
  EXPECT_TRUE(view.history.entries.empty());
  EXPECT_EQ(view.history.total_bytes, 0u);
  EXPECT_EQ(view.history.evicted_count, 0u);
  EXPECT_TRUE(view.subset_filters.empty());
  EXPECT_EQ(view.subset, SubsetSnapshot{});
  EXPECT_EQ(view.appearance.protocol_version, 10u);
  // Joins four optionals in one check, so a failure does not say which of them was set.
  EXPECT_FALSE(view.appearance.color_by || view.appearance.size_by || view.appearance.color_field ||
               view.appearance.size_field);
  EXPECT_EQ(view.appearance_mapping.scope, "loaded");
  EXPECT_TRUE(view.appearance_mapping.nodes.empty());
  EXPECT_FALSE(view.appearance_mapping.size_min || view.appearance_mapping.size_max);
  EXPECT_TRUE(view.calculations.empty());
  EXPECT_FALSE(view.caption_by.has_value());
  EXPECT_TRUE(view.highlighted.empty());
  EXPECT_TRUE(view.selected.empty());
  EXPECT_FALSE(view.layout.has_value());
  EXPECT_FALSE(view.last_slice.has_value());
  EXPECT_TRUE(view.derived.empty());
  EXPECT_EQ(view.revision, 0u);
  EXPECT_EQ(view.topology_revision, 0u);
  EXPECT_EQ(view.subset_revision, 0u);
  EXPECT_EQ(view.content_revision, 0u);
  EXPECT_EQ(view.presentation, PresentationSettings{});
  EXPECT_EQ(view.layout_kernel, LayoutKernel::Simulation);
}

TEST(AppearanceSettingsNew, MakesPropertyChannelsOfTheGivenNames) {
  // One name fills two members: the plain string and a property FieldRef built from it. They have
  // to stay in step, as the checks below show.
  const Appearance both = appearance_settings_new("group", "weight");
  EXPECT_EQ(both.protocol_version, 10u);
  EXPECT_EQ(both.color_by, std::optional<std::string>("group"));
  EXPECT_EQ(both.size_by, std::optional<std::string>("weight"));
  EXPECT_EQ(both.color_field, std::optional<FieldRef>(FieldRef::property("group")));
  EXPECT_EQ(both.size_field, std::optional<FieldRef>(FieldRef::property("weight")));
  const Appearance colour_only = appearance_settings_new("group", std::nullopt);
  // Without a size name neither form is set; a FieldRef to an empty property would be wrong here.
  EXPECT_FALSE(colour_only.size_by || colour_only.size_field);
}

// Builds a history entry for the change from revision to revision + 1. For 1 that gives id "1",
// stamps "1" and "2", and the caption "before-1". The size of 1000 is nominal and not measured
// from the checkpoint.
RetainedCheckpoint checkpoint_of(std::uint64_t revision) {
  auto checkpoint = std::make_shared<HistoryCheckpoint>();
  checkpoint->caption_by = "before-" + std::to_string(revision);
  HistoryEntry entry;
  entry.id = std::to_string(revision);
  entry.before = {"g", std::to_string(revision)};
  entry.after = {"g", std::to_string(revision + 1)};
  entry.action.kind = "expand";
  return RetainedCheckpoint{std::move(entry), std::move(checkpoint), 1000};
}

TEST(SharedViewClone, CopiesEveryMemberAndSharesTheCheckpoints) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "Person").has_value());
  ASSERT_TRUE(slot_for_node(table, 4, "Person", "Ada").has_value());
  SharedView view = shared_view_new(std::move(table));
  view.history.entries.push_back(checkpoint_of(0));
  view.history.entries.push_back(checkpoint_of(1));
  // Two entries of 1000 each, set by hand because the entries were pushed without history_record.
  view.history.total_bytes = 2000;
  view.caption_by = "name";
  view.selected = {ViewReference::node(NodeHandle{"g", 4})};
  view.subset_filters = {
      SubsetFilter{"f1", true,
                   SubsetPredicate{SubsetPredicate::Category{
                       FieldRef::property("kind"), {TypedValue::string("a")}, false, true}}}};
  view.revision = 2;

  // A raw pointer, so that holding it does not raise the use count checked below.
  const HistoryCheckpoint* first = view.history.entries[0].checkpoint.get();
  {
    // The inner block ends the copy's life, which lets the later check see its reference released.
    SharedView copy = shared_view_clone(view);
    EXPECT_EQ(copy.history.entries[0].checkpoint.get(), first);
    // Two owners, the view and its copy. A deep copy of the checkpoint would leave this at 1.
    EXPECT_EQ(view.history.entries[0].checkpoint.use_count(), 2);
    EXPECT_EQ(copy.slots, view.slots);
    EXPECT_EQ(copy.subset_filters, view.subset_filters);
    EXPECT_EQ(copy.selected, view.selected);
    EXPECT_EQ(copy.revision, 2u);
    // The copy is deep: changing it leaves the original as it was.
    copy.caption_by = "other";
    copy.slots.entries.clear();
    // Removes the entry from the copy's list only; the checkpoint lives on because the original
    // still owns it.
    copy.history.entries.pop_front();
  }
  EXPECT_EQ(view.history.entries.size(), 2u);
  EXPECT_EQ(view.history.entries[0].checkpoint.get(), first);
  // Back to one owner now that the copy has dropped its entry and been destroyed.
  EXPECT_EQ(view.history.entries[0].checkpoint.use_count(), 1);
  EXPECT_EQ(view.history.entries[0].checkpoint->caption_by, std::optional<std::string>("before-0"));
  EXPECT_EQ(view.caption_by, std::optional<std::string>("name"));
  EXPECT_EQ(view.slots.entries.size(), 2u);
}

}  // namespace
}  // namespace shared_view_tests
}  // namespace tarnel::visual
