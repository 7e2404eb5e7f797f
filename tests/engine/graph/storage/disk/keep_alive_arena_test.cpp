/*
 * Retires records into an arena and checks when their memory goes, using payloads that count their
 * own destruction. Scopes take rising epochs from begin_read, and a retained record is tagged with
 * the epoch the next scope would get. A sweep frees the records whose tag is at or below the
 * smallest epoch still open, or all of them when no scope is left. The counter is set back to zero
 * after the records are stored, so the checks see what later closes and opens free. The last tests
 * run the same steps across several threads.
 */
#include "engine/graph/storage/disk/keep_alive_arena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tarnel::engine::disk {
namespace keep_alive_arena_tests {
namespace {

// A record that counts its own destruction, so the test sees what the arena frees.
struct Counted {
  // The counter is shared with the test, so it can still be read after the record and even the
  // arena are gone.
  explicit Counted(std::shared_ptr<int> frees, int value = 0)
      : frees_(std::move(frees)), value_(value) {}
  // Moving empties the source's pointer, so a moved-from record adds nothing and a value that
  // passes through several moves is counted once, by its final holder. Declaring this constructor
  // also removes the implicit copy, so records must be moved into the arena.
  Counted(Counted&& other) noexcept : frees_(std::move(other.frees_)), value_(other.value_) {}
  ~Counted() {
    if (frees_) ++*frees_;
  }
  std::shared_ptr<int> frees_;
  int value_;
};

using Arena = BasicKeepAliveArena<Counted, Counted>;

// Opens and closes scopes until the next scope would get `epoch`.
void advance_to(const std::shared_ptr<Arena>& arena, std::uint64_t epoch) {
  while (arena->next_epoch() < epoch) Arena::begin_read(arena).close();
}

TEST(KeepAliveArena, StartsAtEpochOneWithNothingRetained) {
  auto arena = Arena::create();
  EXPECT_EQ(arena->next_epoch(), 1u);
  EXPECT_EQ(arena->open_scope_count(), 0u);
  auto scope = Arena::begin_read(arena);
  EXPECT_EQ(scope.epoch(), 1u);
  EXPECT_EQ(arena->next_epoch(), 2u);
}

// The record's tag 7 lies above both open epochs. Closing 5 leaves 6 as the smallest open epoch,
// and 7 > 6 keeps the record; closing 6 leaves no scope, and it goes.
TEST(KeepAliveArena, RecordOutlivesOlderScopeUntilLastCloses) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  advance_to(arena, 5);
  auto five = Arena::begin_read(arena);
  auto six = Arena::begin_read(arena);
  ASSERT_EQ(five.epoch(), 5u);
  ASSERT_EQ(six.epoch(), 6u);
  const Counted& kept = arena->retain_node(Counted(frees, 42));  // tagged 7
  *frees = 0;  // the moved-from temporary counted itself
  five.close();
  EXPECT_EQ(*frees, 0);
  EXPECT_EQ(arena->retained_node_count(), 1u);
  EXPECT_EQ(kept.value_, 42);
  six.close();
  EXPECT_EQ(*frees, 1);
  EXPECT_EQ(arena->retained_node_count(), 0u);
}

// After scope 5 closes, the smallest open epoch is 6. Records tagged 6 were retired before that
// scope began, so it cannot refer to them; the one tagged 7 was retired while it was open.
TEST(KeepAliveArena, ClosingSmallestScopeFreesRecordsTheOthersCannotHold) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  advance_to(arena, 5);
  auto five = Arena::begin_read(arena);
  arena->retain_node(Counted(frees, 1));  // tagged 6
  arena->retain_edge(Counted(frees, 2));  // tagged 6
  // Opening this scope between the retentions moves the next epoch from 6 to 7, which is what
  // gives the later record a different tag.
  auto six = Arena::begin_read(arena);
  const Counted& late = arena->retain_node(Counted(frees, 3));  // tagged 7
  *frees = 0;
  five.close();
  EXPECT_EQ(*frees, 2);
  EXPECT_EQ(arena->retained_node_count(), 1u);
  EXPECT_EQ(arena->retained_edge_count(), 0u);
  EXPECT_EQ(late.value_, 3);
}

// Epochs 1 and 2 are open and the record is tagged 3. Closing 2 leaves the smallest open epoch at
// 1, so the limit for freeing does not move.
TEST(KeepAliveArena, ClosingANewerScopeFreesNothing) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  auto first = Arena::begin_read(arena);
  auto second = Arena::begin_read(arena);
  arena->retain_edge(Counted(frees));
  *frees = 0;
  second.close();
  EXPECT_EQ(*frees, 0);
  first.close();
  EXPECT_EQ(*frees, 1);
}

TEST(KeepAliveArena, RecordsRetainedOutsideScopesGoWhenTheNextScopeOpens) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  arena->retain_node(Counted(frees));
  arena->retain_edge(Counted(frees));
  *frees = 0;
  EXPECT_EQ(arena->retained_node_count(), 1u);
  // Nothing was open when the records got tag 1. This scope takes epoch 1 itself, so opening it
  // sweeps both queues.
  auto scope = Arena::begin_read(arena);
  EXPECT_EQ(*frees, 2);
}

TEST(KeepAliveArena, ClearLockedFreesBothQueues) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  for (int i = 0; i < 3; ++i) arena->retain_node(Counted(frees, i));
  arena->retain_edge(Counted(frees));
  *frees = 0;
  // Clearing ignores tags: three nodes and one edge give four frees. No scope is open here, so no
  // reader can still hold a reference.
  arena->clear_locked();
  EXPECT_EQ(*frees, 4);
  EXPECT_EQ(arena->retained_node_count(), 0u);
}

TEST(KeepAliveArena, AddressesStayStableWhileAScopeIsOpen) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  auto scope = Arena::begin_read(arena);
  // Raw pointers to the stored records: storage that moved its elements while growing would leave
  // the earlier ones dangling.
  std::vector<const Counted*> refs;
  for (int i = 0; i < 5000; ++i) refs.push_back(&arena->retain_node(Counted(frees, i)));
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(refs[i]->value_, i);
}

TEST(KeepAliveArena, ScopeKeepsArenaAliveAndMovesOwnership) {
  auto frees = std::make_shared<int>(0);
  std::optional<Arena::ReadScope> holder;
  {
    auto arena = Arena::create();
    auto scope = Arena::begin_read(arena);
    arena->retain_node(Counted(frees));
    // The open state has to travel with the move. If the local scope still counted as open, its
    // destructor at the end of the block would close the epoch early, and the last check would
    // count 0 frees.
    holder.emplace(std::move(scope));
    EXPECT_FALSE(scope.is_open());  // NOLINT(bugprone-use-after-move): moved-from is closed
  }
  *frees = 0;
  holder.reset();  // last scope closes, then the arena itself goes
  EXPECT_EQ(*frees, 1);
}

TEST(KeepAliveArena, ConcurrentScopesAndRetentionsLeaveNothingBehind) {
  struct Tiny {
    int v;
  };
  auto arena = BasicKeepAliveArena<Tiny, Tiny>::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&arena] {
      for (int i = 0; i < 2000; ++i) {
        // Opened before retaining, so both records get tags above this scope's epoch and stay
        // readable until its destructor runs at the end of the round, whatever the other threads
        // close.
        auto scope = BasicKeepAliveArena<Tiny, Tiny>::begin_read(arena);
        const Tiny& a = arena->retain_node(Tiny{i});
        const Tiny& b = arena->retain_edge(Tiny{-i});
        ASSERT_EQ(a.v, i);
        ASSERT_EQ(b.v, -i);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(arena->open_scope_count(), 0u);
  EXPECT_EQ(arena->retained_node_count(), 0u);
  EXPECT_EQ(arena->retained_edge_count(), 0u);
}

TEST(KeepAliveArenaConcurrency, RecordsOfOpenScopesSurviveOtherThreadsClosingTheirs) {
  // Each thread keeps its scope's records and checks them after other threads opened, retained
  // and closed many scopes of their own (some of them the oldest open one).
  struct Tiny {
    int v;
  };
  using TinyArena = BasicKeepAliveArena<Tiny, Tiny>;
  auto arena = TinyArena::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&arena, t] {
      for (int round = 0; round < 200; ++round) {
        auto scope = TinyArena::begin_read(arena);
        std::vector<const Tiny*> kept;
        // Values differ by thread, for example 2000 to 2007 for thread 2, so memory reused by
        // another thread would show up as a wrong number.
        for (int i = 0; i < 8; ++i) kept.push_back(&arena->retain_node(Tiny{t * 1000 + i}));
        for (int i = 0; i < 20; ++i) TinyArena::begin_read(arena).close();
        for (int i = 0; i < 8; ++i) ASSERT_EQ(kept[i]->v, t * 1000 + i);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(arena->open_scope_count(), 0u);
  EXPECT_EQ(arena->retained_node_count(), 0u);
}

TEST(KeepAliveArenaConcurrency, ScopeClosedOnAnotherThreadStillFreesOldestFirst) {
  auto frees = std::make_shared<int>(0);
  auto arena = Arena::create();
  std::optional<Arena::ReadScope> older;
  // Joining before the next begin_read fixes the order: this scope gets epoch 1, the newer one 2,
  // and the record tag 3.
  std::thread opener([&] { older.emplace(Arena::begin_read(arena)); });
  opener.join();
  auto newer = Arena::begin_read(arena);
  arena->retain_node(Counted(frees, 1));  // newer than both scopes
  *frees = 0;
  std::thread closer([&] { older.reset(); });
  closer.join();
  EXPECT_EQ(*frees, 0) << "the newer scope still holds the record";
  EXPECT_EQ(arena->open_scope_count(), 1u);
  newer.close();
  EXPECT_EQ(*frees, 1);
  EXPECT_EQ(arena->open_scope_count(), 0u);
}

}  // namespace
}  // namespace keep_alive_arena_tests
}  // namespace tarnel::engine::disk
