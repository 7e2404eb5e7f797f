/*
 * Exercises the session itself: its stamp and slot queries, the lock around the shared view,
 * pinned views, private sessions made from a live one, and the memo. The view is reached through
 * read and write guards, and the tests put write guards in blocks of their own so that the lock is
 * free before the next call wants it. A write to a view that someone else still holds goes to a
 * copy. Private sessions keep the identity and memo of the session they came from, under a
 * separate lock.
 */
#include "visual-core/session/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "visual-core/session/generation.h"

namespace tarnel::visual {
namespace session_tests {
namespace {

// Slots follow the order of the names, so {"Person", "City"} puts City at 1.
SharedView view_with_types(std::initializer_list<std::string_view> names) {
  SlotTable table;
  for (std::string_view name : names) EXPECT_TRUE(slot_for_type(table, name).has_value());
  return shared_view_new(std::move(table));
}

std::unique_ptr<Session> make_session(SharedView view) {
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  // Each call draws a new generation, so two sessions made here do not share one.
  identity.generation = session_generation_new();
  identity.query_timeout = QueryTimeout{30, 0};
  return std::make_unique<Session>(std::move(identity), std::move(view));
}

TEST(Session, AFreshSessionIsAtRevisionZero) {
  const auto session = make_session(view_with_types({"Person"}));
  const auto stamp = session_current_stamp(*session);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->generation, session->generation());
  // The stamp carries the revision as decimal text, although the view holds it as a number.
  EXPECT_EQ(stamp->revision, "0");
}

TEST(Session, AnswersItsLayoutKernelAndTypeSlots) {
  const auto session = make_session(view_with_types({"Person", "City"}));
  EXPECT_EQ(session_layout_kernel(*session).value(), LayoutKernel::Simulation);
  EXPECT_EQ(session_type_slot_by_name(*session, "City").value(), std::optional<std::uint32_t>(1));
  // An unknown name is a successful answer without a slot, not an error.
  EXPECT_EQ(session_type_slot_by_name(*session, "Ghost").value(), std::nullopt);
  EXPECT_TRUE(session_has_type_slot(*session, "Person").value());
  // Names match with case, so "person" does not find "Person".
  EXPECT_FALSE(session_has_type_slot(*session, "person").value());
  EXPECT_EQ(session->meta_type_count(), 2u);
}

TEST(SessionWithView, CarriesTheIdentityAndTheGivenViewUnderALockOfItsOwn) {
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  identity.generation = "1-2-3";
  identity.query_timeout = QueryTimeout{7, 0};
  // The catalogue's type is opaque here: an aliasing pointer stands for it and still shares its
  // owner's control block, which is what a private session value must share.
  const auto owner = std::make_shared<int>(0);
  // The stored pointer is null while the ownership is real: the catalogue may be compared by owner
  // but must not be dereferenced.
  identity.catalogue =
      std::shared_ptr<const TypeCatalogue>(owner, static_cast<const TypeCatalogue*>(nullptr));
  Session session(std::move(identity), view_with_types({"Person"}));

  SharedView copy = session_clone_view(session).value();
  copy.caption_by = "name";
  copy.revision = 5;
  // Kept to the end of the test on purpose. If the private session used this same lock, its stamp
  // query below could not get through while the guard is held.
  const auto live_guard = session_write_lock(session);
  ASSERT_TRUE(live_guard.has_value());
  // The live session is locked for writing; the private value's lock is its own.
  const auto private_session = session_with_view(session, std::move(copy));
  EXPECT_EQ(private_session->graph(), "fixture.trn");
  EXPECT_EQ(private_session->generation(), "1-2-3");
  EXPECT_EQ(private_session->query_timeout(), (QueryTimeout{7, 0}));
  // When neither pointer orders before the other, both share one control block. Comparing
  // addresses would show nothing, as the catalogue's stored pointer is null.
  EXPECT_FALSE(private_session->catalogue().owner_before(owner));
  EXPECT_FALSE(owner.owner_before(private_session->catalogue()));
  // The three holders are owner, the live session and the private one; the moved-from identity no
  // longer counts.
  EXPECT_EQ(owner.use_count(), 3);
  const auto stamp = session_current_stamp(*private_session);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->revision, "5");
  // Read through the guard already held, since taking the lock again on this thread would conflict
  // with it.
  EXPECT_EQ(live_guard->view().caption_by, std::nullopt);
}

TEST(SessionPinView, APinnedViewStaysAsItWasThroughWritesAndCommits) {
  const auto session = make_session(view_with_types({"Person"}));
  const std::shared_ptr<const SharedView> pinned = session_pin_view(*session).value();
  // A private value around the pinned view reads it as it is and writes to a copy of its own.
  const auto value = session_with_pinned_view(*session, pinned);
  // Equal addresses prove that wrapping the pin made no copy. The guard is a temporary, so only
  // the address is used after it.
  EXPECT_EQ(&session_read_lock(*value).value().view(), pinned.get());
  {
    // The pin still holds this view, so write access must first move the session to a copy.
    auto guard = session_write_lock(*value).value();
    guard.view().caption_by = "name";
    guard.view().revision = 4;
  }
  EXPECT_NE(&session_read_lock(*value).value().view(), pinned.get());
  EXPECT_EQ(session_read_lock(*value).value().view().caption_by,
            std::optional<std::string>("name"));
  EXPECT_EQ(pinned->caption_by, std::nullopt);
  EXPECT_EQ(pinned->revision, 0u);
  // A write to the live session while it is pinned leaves the pin alone too.
  {
    // Here the pin and the live session hold the same view, so this write has to separate them as
    // well.
    auto guard = session_write_lock(*session).value();
    guard.view().caption_by = "title";
  }
  EXPECT_EQ(session_read_lock(*session).value().view().caption_by,
            std::optional<std::string>("title"));
  EXPECT_EQ(pinned->caption_by, std::nullopt);
  // Replacing the view hands back the one it replaced, untouched.
  SharedView next = session_clone_view(*session).value();
  // replace installs the view as given, so the revision goes straight from 0 to 9.
  next.revision = 9;
  // Declared outside the block so that the old view can be looked at after the lock is released.
  std::shared_ptr<SharedView> replaced;
  {
    auto guard = session_write_lock(*session).value();
    replaced = guard.replace(std::move(next));
  }
  EXPECT_EQ(replaced->caption_by, std::optional<std::string>("title"));
  EXPECT_EQ(session_current_stamp(*session).value().revision, "9");
  EXPECT_EQ(pinned->caption_by, std::nullopt);
}

TEST(SessionPinView, AViewNoOneElseHoldsIsWrittenInPlace) {
  const auto session = make_session(view_with_types({"Person"}));
  // Kept for comparing addresses only; the guard that protected the view is gone at the end of
  // this statement.
  const SharedView* before = &session_read_lock(*session).value().view();
  {
    auto guard = session_write_lock(*session).value();
    guard.view().caption_by = "name";
  }
  EXPECT_EQ(&session_read_lock(*session).value().view(), before);
  // Once the pin is dropped the next write needs no copy either.
  const SharedView* pinned_at = session_pin_view(*session).value().get();
  {
    auto guard = session_write_lock(*session).value();
    guard.view().caption_by = "title";
  }
  EXPECT_EQ(&session_read_lock(*session).value().view(), pinned_at);
}

TEST(SharedStateLock, AFailureEscapingAWriteSectionPoisonsEveryLaterAcquisition) {
  const auto session = make_session(view_with_types({"Person"}));
  try {
    // The guard is destroyed while the exception unwinds, with the caption changed but the section
    // unfinished. Refusing readers as well as writers from then on keeps that half-done view from
    // passing for a complete one.
    auto guard = session_write_lock(*session).value();
    guard.view().caption_by = "half-written";
    throw std::runtime_error("failure inside the write section");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(session->state().poisoned());
  const auto stamp = session_current_stamp(*session);
  ASSERT_FALSE(stamp.has_value());
  EXPECT_EQ(core_error_display(stamp.error()), "shared state lock poisoned");
  const auto read = session_read_lock(*session);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(core_error_display(read.error()), "shared state lock poisoned");
  const auto write = session_write_lock(*session);
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(core_error_display(write.error()), "shared state lock poisoned");
  EXPECT_FALSE(session_clone_view(*session).has_value());
}

TEST(SharedStateLock, AWriteSectionThatEndsNormallyOrAFailureUnderAReadLockDoesNotPoison) {
  const auto session = make_session(view_with_types({"Person"}));
  {
    auto guard = session_write_lock(*session).value();
    guard.view().caption_by = "name";
  }
  try {
    // A reader cannot leave the view half changed, so the same kind of failure does no harm under
    // a read guard.
    const auto guard = session_read_lock(*session).value();
    throw std::runtime_error("failure while reading");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(session->state().poisoned());
  const auto read = session_read_lock(*session);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->view().caption_by, std::optional<std::string>("name"));
}

TEST(SessionMemo, AMeasureCountsOnlyForTheSameEntriesEdgesAndAllowance) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "T").has_value());
  ASSERT_TRUE(slot_for_node(table, 3, "T", "three").has_value());
  ASSERT_TRUE(slot_for_node(table, 4, "T", "four").has_value());
  SessionMemo memo;
  // Nothing has been remembered yet, so the answer is no even for a table that would pass.
  EXPECT_FALSE(memo.view_measure_passed(table, 100));
  memo.remember_view_measure(table, 100);
  EXPECT_TRUE(memo.view_measure_passed(table, 100));
  // Having passed with 100 says nothing about the tighter allowance of 99.
  EXPECT_FALSE(memo.view_measure_passed(table, 99));

  // Each variant is a copy with a single difference, so the table that was remembered stays as it
  // was and the cause of each miss is clear.
  SlotTable with_edge = table;
  view_edge_insert(with_edge, ViewEdge{7, 1, 2, "R", false});
  EXPECT_FALSE(memo.view_measure_passed(with_edge, 100));
  SlotTable retitled = table;
  // The type sits at 0 and node 3 at 1, so index 2 is node 4. Its id and the number of entries
  // stay the same and only the title differs, so comparing sizes or ids would wrongly hit.
  retitled.entries[2] = SlotEntry{SlotEntry::Node{"T", "other", 4}};
  EXPECT_FALSE(memo.view_measure_passed(retitled, 100));
}

TEST(SessionMemo, RemembersTheFullSliceNodesOfOneListOfEntries) {
  SlotTable table;
  ASSERT_TRUE(slot_for_node(table, 3, "T", "three").has_value());
  SessionMemo memo;
  // Null means that nothing is known for these entries.
  EXPECT_EQ(memo.full_slice_nodes(table.entries), nullptr);
  SliceNode node;
  node.node_id = 3;
  memo.remember_full_slice_nodes(table.entries,
                                 std::make_shared<const std::vector<SliceNode>>(1, node));
  const auto known = memo.full_slice_nodes(table.entries);
  ASSERT_NE(known, nullptr);
  ASSERT_EQ(known->size(), 1u);
  EXPECT_EQ(known->front().node_id, 3u);

  // One more entry in the same table must end the match, or a grown view would be served the slice
  // nodes of the smaller one.
  ASSERT_TRUE(slot_for_node(table, 5, "T", "five").has_value());
  EXPECT_EQ(memo.full_slice_nodes(table.entries), nullptr);
}

TEST(SessionMemo, IsSharedByTheValuesOfOneSessionOnly) {
  const auto session = make_session(view_with_types({"A"}));
  const auto value = session_with_view(*session, view_with_types({"A"}));
  EXPECT_EQ(&value->memo(), &session->memo());
  // The views are equal in content, yet the memo is separate: sharing follows the session a value
  // was made from, not what its table holds.
  const auto other = make_session(view_with_types({"A"}));
  EXPECT_NE(&other->memo(), &session->memo());
}

}  // namespace
}  // namespace session_tests
}  // namespace tarnel::visual
