/*
 * Checks which slot lists a steering request may name and how a single slot entry is read back.
 * The tests share one ten-slot session that offers live, collapsed and missing slots. A list is
 * first held against the count limit, before the lock is taken, and then its slots are looked up
 * in list order, the first bad one giving the error.
 */
#include "visual-core/session/session_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace session_slots_tests {
namespace {

// Two type slots and eight node slots (slots 2..9), slot 3 collapsed.
std::unique_ptr<Session> make_session_of_ten_slots() {
  // Types go in first and take slots 0 and 1, so node n lands in slot n + 2 and collapsing slot 3
  // hits node 1. A tombstone keeps its slot, which is why the range in the errors still ends at
  // 10.
  SlotTable table;
  EXPECT_TRUE(slot_for_type(table, "Person").has_value());
  EXPECT_TRUE(slot_for_type(table, "City").has_value());
  for (std::uint32_t node = 0; node < 8; ++node) {
    EXPECT_TRUE(slot_for_node(table, node, "Person", "p" + std::to_string(node)).has_value());
  }
  const std::uint32_t collapsed[] = {3};
  EXPECT_EQ(tombstone_slots(table, collapsed).size(), 1u);
  SessionIdentity identity;
  identity.generation = "1-2-3";
  return std::make_unique<Session>(std::move(identity), shared_view_new(std::move(table)));
}

TEST(SessionCheckSteeringSlots, TheFirstFailingSlotDecides) {
  const auto session = make_session_of_ten_slots();
  struct Case {
    std::string name;
    std::vector<std::uint32_t> slots;
    std::string error;  // empty: accepted
  };
  // Slot 9 is the last one and 10 the first outside, as the printed range excludes its end. In {3,
  // 50} both slots are bad, and the text for 3 is expected because it stands first.
  const Case cases[] = {
      {"live type and node slots", {0, 1, 2, 9}, ""},
      {"no slots", {}, ""},
      {"a slot past the end", {2, 50}, "slot 50 is not in this view, which holds slots 0..10"},
      {"the first slot past the end", {10}, "slot 10 is not in this view, which holds slots 0..10"},
      {"a tombstone", {2, 3}, "slot 3 was collapsed; there is nothing there to point at"},
      {"a tombstone before a slot past the end",
       {3, 50},
       "slot 3 was collapsed; there is nothing there to point at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = session_check_steering_slots(*session, c.slots);
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind(), CoreErrorKind::Request);
      EXPECT_EQ(core_error_display(result.error()), c.error);
    }
  }
}

TEST(SessionCheckSteeringSlots, RefusesTooManySlotsWithoutTakingTheLock) {
  const auto session = make_session_of_ten_slots();
  // A poisoned lock fails every acquisition, so only a check made before the lock can answer.
  try {
    // The exception unwinds through the live write guard, and that is what poisons the lock;
    // letting the guard end normally would not.
    const auto guard = session_write_lock(*session).value();
    throw std::runtime_error("poison the lock");
  } catch (const std::runtime_error&) {
  }
  // Two node types: 5002 slots pass the count, 5003 do not.
  const std::vector<std::uint32_t> too_many(5003, 2);
  const auto refused = session_check_steering_slots(*session, too_many);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(core_error_display(refused.error()), "too many slots in steering request");
  const std::vector<std::uint32_t> allowed(5002, 2);
  // This list passes the count and goes on to the lock, whose error shows that the count came
  // first.
  const auto locked = session_check_steering_slots(*session, allowed);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(core_error_display(locked.error()), "shared state lock poisoned");
}

TEST(SessionCheckSteeringSlots, AcceptsExactlyTheLimit) {
  const auto session = make_session_of_ten_slots();
  // With 2 types and the 5002 let through above, kMaxSteeringSlots works out at 5000.
  const std::vector<std::uint32_t> allowed(session->meta_type_count() + kMaxSteeringSlots, 2);
  EXPECT_TRUE(session_check_steering_slots(*session, allowed).has_value());
}

TEST(SessionSlotEntry, CopiesTheEntryOrNamesAMissingSlot) {
  const auto session = make_session_of_ten_slots();
  EXPECT_EQ(session_slot_entry(*session, 1).value(), SlotEntry{SlotEntry::Type{"City"}});
  EXPECT_EQ(session_slot_entry(*session, 2).value(),
            (SlotEntry{SlotEntry::Node{"Person", "p0", 0}}));
  // Reading a collapsed slot succeeds and returns the tombstone, unlike the steering check, so the
  // caller has to look for it.
  EXPECT_TRUE(session_slot_entry(*session, 3).value().is_tombstone());
  const auto missing = session_slot_entry(*session, 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(core_error_display(missing.error()), "slot 10 is not in this view");
}

}  // namespace
}  // namespace session_slots_tests
}  // namespace tarnel::visual
