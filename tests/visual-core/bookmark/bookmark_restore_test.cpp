/*
 * Checks how saved bookmark references, focus and layout are mapped back onto a view, using a
 * small slot table built by hand and no graph. A reference goes from member position to node and
 * from node to slot, and the tests follow both steps and the errors of each. The fixture supplies
 * the table, with one tombstoned slot, and a member list that is partly unloaded. The layout tests
 * start from one valid layout and either restore it or alter a single thing in it.
 */
#include "visual-core/bookmark/bookmark_restore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace bookmark_restore_tests {
namespace {

// Used as a coordinate that restore must refuse.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Serves both as a refused input and as the mark of a tombstoned slot in the expected points.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

BookmarkReference member(std::uint32_t i) { return BookmarkReference::member(i); }
BookmarkReference type(std::string name) { return BookmarkReference::type(std::move(name)); }

// Slots: 0 type "P", 1 node 10, 2 node 11, 3 tombstone (node 12 collapsed), 4 node 13.
// Members 0..6 name nodes 10, 11, 13, 12, 20, 21, 22; only the first three are loaded.
class BookmarkRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(slot_for_type(slots_, "P").has_value());
    // Slots follow this order, after the type in slot 0, so node 12 gets slot 3.
    for (const std::uint32_t node : {10u, 11u, 12u, 13u}) {
      ASSERT_TRUE(slot_for_node(slots_, node, "P", "t").has_value());
    }
    // Tombstoning leaves the later numbers alone: node 13 stays in slot 4, and the table still
    // counts five slots.
    tombstone_slots(slots_, std::vector<std::uint32_t>{3});
  }

  BookmarkRestoreContext context() const { return {"g-1", members_, slots_}; }

  // A force layout with one position per live slot: P, then members 0, 1, 2.
  BookmarkLayout static_layout() const {
    BookmarkLayout layout;
    layout.kernel_requested = LayoutKernel::Auto;
    layout.kernel_chosen = LayoutKernel::Force;
    // Member 1 is node 11 in slot 2, which is the seed slot expected after restore.
    layout.seed = member(1);
    // The refusal cases alter entries by index: 0 is the type, 1 to 3 are members 0 to 2.
    layout.positions = {{type("P"), 1, 2}, {member(0), 3, 4}, {member(1), 5, 6}, {member(2), 7, 8}};
    return layout;
  }

  SlotTable slots_;
  // Member order differs from slot order: member 2 is node 13 in slot 4, while member 3 is the
  // tombstoned node 12.
  std::vector<std::uint32_t> members_ = {10, 11, 13, 12, 20, 21, 22};
};

TEST_F(BookmarkRestore, ReferencesBecomeViewReferencesAndSlots) {
  EXPECT_EQ(bookmark_reference_view(context(), member(2)),
            ViewReference::node(NodeHandle{"g-1", 13}));
  EXPECT_EQ(bookmark_reference_view(context(), type("P")), ViewReference::type("P"));
  // Member 2 leads to node 13, and node 13 to slot 4.
  EXPECT_EQ(bookmark_reference_slot(context(), member(2)), 4u);
  EXPECT_EQ(bookmark_reference_slot(context(), type("P")), 0u);

  // An empty view_error means that the view reference succeeds although the slot lookup fails.
  struct Case {
    std::string name;
    BookmarkReference reference;
    std::string view_error;
    std::string slot_error;
  };
  // A view reference needs just the member list, so tombstoned and unloaded members still have
  // one; a slot needs the node to be live in the table. Member 7 is one past the last position, 6,
  // and fails at both steps.
  const std::vector<Case> cases = {
      {"member 7 of 7", member(7), "bookmark reference is out of range",
       "bookmark reference is out of range"},
      {"a type without a slot", type("Q"), "bookmark schema reference is absent",
       "bookmark schema reference is absent"},
      {"a member whose node is tombstoned", member(3), "", "bookmark reference is not loaded"},
      {"a member never loaded", member(6), "", "bookmark reference is not loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = bookmark_reference_view(context(), c.reference);
    EXPECT_EQ(view ? std::string() : view.error(), c.view_error);
    const auto slot = bookmark_reference_slot(context(), c.reference);
    ASSERT_FALSE(slot.has_value());
    EXPECT_EQ(slot.error(), c.slot_error);
  }
}

TEST_F(BookmarkRestore, ReferenceLists) {
  const auto views = bookmark_references_view(context(), std::vector{member(1), type("P")});
  ASSERT_TRUE(views.has_value()) << views.error();
  EXPECT_EQ(*views, (std::vector{ViewReference::node({"g-1", 11}), ViewReference::type("P")}));
  // One bad reference fails the whole list; the good one before it is not returned.
  EXPECT_EQ(bookmark_references_view(context(), std::vector{member(1), member(9)}).error(),
            "bookmark reference is out of range");
  // Longer than the five slots: refused before the out-of-range reference is examined.
  EXPECT_EQ(
      bookmark_references_view(context(), std::vector<BookmarkReference>(6, member(9))).error(),
      "bookmark selection exceeds the loaded view bound");
  // Five equals the slot count, tombstone included, so it is the longest list accepted. Repeats
  // count towards the length but are allowed.
  EXPECT_TRUE(bookmark_references_view(context(), std::vector<BookmarkReference>(5, member(0)))
                  .has_value());
}

TEST_F(BookmarkRestore, Focus) {
  // No saved focus restores as no focus, whereas a default BookmarkFocus restores as a focus
  // without slots.
  EXPECT_EQ(bookmark_focus_restore(context(), std::nullopt).value(), std::optional<Focus>());
  EXPECT_EQ(bookmark_focus_restore(context(), BookmarkFocus{}).value(), (Focus{10, {}}));
  // Order and repeats are kept: member 0 is slot 1 and P is slot 0, giving 1, 0, 1.
  const BookmarkFocus twice{BookmarkFocus::References{{member(0), type("P"), member(0)}}};
  EXPECT_EQ(bookmark_focus_restore(context(), twice).value(), (Focus{10, {1, 0, 1}}));
  // Member 4 is node 20, which has no slot; the loaded member beside it does not save the focus.
  const BookmarkFocus unloaded{BookmarkFocus::References{{member(0), member(4)}}};
  EXPECT_EQ(bookmark_focus_restore(context(), unloaded).error(),
            "bookmark reference is not loaded");
  const BookmarkFocus absent{BookmarkFocus::References{{type("Q")}}};
  EXPECT_EQ(bookmark_focus_restore(context(), absent).error(),
            "bookmark schema reference is absent");
}

TEST_F(BookmarkRestore, StaticLayoutCoversEveryLiveSlot) {
  const auto restored = bookmark_layout_restore(context(), static_layout());
  ASSERT_TRUE(restored.has_value()) << restored.error();
  ASSERT_TRUE(restored->has_value());
  const ServerLayout& layout = **restored;
  EXPECT_EQ(layout.meta.protocol_version, 10u);
  EXPECT_EQ(layout.meta.kernel_requested, LayoutKernel::Auto);
  EXPECT_EQ(layout.meta.kernel_chosen, LayoutKernel::Force);
  EXPECT_EQ(layout.meta.seed_slot, 2u);
  // The tombstone is part of slot_count but not of live_count, hence 5 and 4.
  EXPECT_EQ(layout.meta.slot_count, 5u);
  EXPECT_EQ(layout.meta.live_count, 4u);
  ASSERT_EQ(layout.points.size(), 10u);
  // Two floats per slot, with slot numbers kept. Slot 3 is the tombstone and fills indices 6 and 7
  // with NaN, so member 2's point 7, 8 lands at indices 8 and 9 for slot 4.
  const std::vector<float> expected = {1, 2, 3, 4, 5, 6, kNan, kNan, 7, 8};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // NaN does not compare equal to itself, so it needs its own test.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(layout.points[i]));
    } else {
      EXPECT_EQ(layout.points[i], expected[i]);
    }
  }
}

TEST_F(BookmarkRestore, LayoutRefusals) {
  struct Case {
    std::string name;
    std::function<void(BookmarkLayout&)> change;
    std::string expected;
  };
  // The number of positions must equal the four live slots. The repeated-slot case replaces an
  // entry rather than adding one, so the count still fits and the repeat itself is what gets
  // reported.
  const std::vector<Case> cases = {
      {"an automatic kernel", [](BookmarkLayout& l) { l.kernel_chosen = LayoutKernel::Auto; },
       "bookmark has no concrete static layout kernel"},
      {"a simulation with positions",
       [](BookmarkLayout& l) { l.kernel_chosen = LayoutKernel::Simulation; },
       "simulation bookmark cannot contain static coordinates"},
      {"one position short", [](BookmarkLayout& l) { l.positions.pop_back(); },
       "bookmark static layout does not cover the complete restored view"},
      {"one position too many", [](BookmarkLayout& l) { l.positions.push_back(l.positions[0]); },
       "bookmark static layout does not cover the complete restored view"},
      {"two positions on one slot", [](BookmarkLayout& l) { l.positions[3].reference = member(0); },
       "bookmark repeats a static coordinate"},
      {"x = +inf on an out-of-range reference",
       [](BookmarkLayout& l) {
         // Both the reference and x are bad; the expected text shows that coordinates are tested
         // before the reference is resolved.
         l.positions[1] = {member(99), kInf, 0};
       },
       "bookmark contains non-finite coordinates"},
      {"y = NaN", [](BookmarkLayout& l) { l.positions[2].y = kNan; },
       "bookmark contains non-finite coordinates"},
      {"a position on an out-of-range member",
       [](BookmarkLayout& l) { l.positions[1].reference = member(99); },
       "bookmark reference is out of range"},
      {"a position on a tombstoned member",
       [](BookmarkLayout& l) { l.positions[1].reference = member(3); },
       "bookmark reference is not loaded"},
      {"a seed of no type", [](BookmarkLayout& l) { l.seed = type("Q"); },
       "bookmark schema reference is absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Altered on a fresh copy, so the cases stay independent.
    BookmarkLayout layout = static_layout();
    c.change(layout);
    const auto restored = bookmark_layout_restore(context(), layout);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), c.expected);
  }
}

TEST_F(BookmarkRestore, SimulationRestoresNoStaticLayout) {
  BookmarkLayout layout;
  layout.kernel_requested = LayoutKernel::Simulation;
  layout.kernel_chosen = LayoutKernel::Simulation;
  const auto restored = bookmark_layout_restore(context(), layout);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  // Success with an empty optional: the outer result says the layout was valid, the inner one that
  // there are no static points to apply.
  EXPECT_FALSE(restored->has_value());
}

}  // namespace
}  // namespace bookmark_restore_tests
}  // namespace tarnel::visual
