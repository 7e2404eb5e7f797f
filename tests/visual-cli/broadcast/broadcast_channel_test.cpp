/*
 * Exercises a broadcast channel in which senders hand shared items to receivers that each read at
 * their own pace. Items are built by `numbered` and read back with `number_of`, so order and loss
 * show up as plain numbers. The tests pin down what a send reports, how a slow receiver learns of
 * its losses, when the channel closes and when an item is freed. The last one runs senders and
 * receivers on separate threads and checks arrivals against a count kept under the lock that
 * orders the sends.
 */
#include "visual-cli/broadcast/broadcast_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace tarnel::server {
namespace broadcast_channel_test {
namespace {

using Kind = BroadcastEvent::Kind;

// An item that carries its number in its one frame.
BroadcastItem numbered(std::uint32_t n) {
  // Lowest byte first: 258 becomes 2, 1, 0, 0. `number_of` depends on this order.
  visual::Frame frame(4);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return std::make_shared<const visual::FrameGroup>(visual::FrameGroup{frame});
}

// Inverse of `numbered`; the first frame must hold at least four bytes. 2, 1, 0, 0 gives 2 | 1 <<
// 8 = 258. The top byte is widened to unsigned before its shift, because a promoted int shifted by
// 24 could reach the sign bit.
std::uint32_t number_of(const BroadcastItem& item) {
  const visual::Frame& frame = item->front();
  return frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<std::uint32_t>(frame[3]) << 24;
}

TEST(BroadcastChannel, AReceiverSeesOnlyItemsSentAfterItSubscribed) {
  BroadcastSender sender;
  // `send` returns the number of receivers subscribed at that moment. With none it returns 0, and
  // item 0 is not kept for `early`, whose first item is 1.
  EXPECT_EQ(sender.send(numbered(0)), 0u);
  auto early = sender.subscribe();
  EXPECT_EQ(sender.send(numbered(1)), 1u);
  auto late = sender.subscribe();
  EXPECT_EQ(sender.send(numbered(2)), 2u);

  BroadcastEvent event = early.try_recv();
  ASSERT_EQ(event.kind, Kind::Item);
  EXPECT_EQ(number_of(event.item), 1u);
  event = early.try_recv();
  ASSERT_EQ(event.kind, Kind::Item);
  EXPECT_EQ(number_of(event.item), 2u);
  EXPECT_EQ(early.try_recv().kind, Kind::Empty);

  event = late.try_recv();
  ASSERT_EQ(event.kind, Kind::Item);
  EXPECT_EQ(number_of(event.item), 2u);
  EXPECT_EQ(late.try_recv().kind, Kind::Empty);
}

TEST(BroadcastChannel, EveryReceiverSharesTheSameFrames) {
  BroadcastSender sender;
  auto a = sender.subscribe();
  auto b = sender.subscribe();
  const BroadcastItem item = numbered(7);
  sender.send(item);
  // Addresses are compared, not contents: a copy made per receiver would carry the same number and
  // still fail here.
  EXPECT_EQ(a.try_recv().item.get(), item.get());
  EXPECT_EQ(b.try_recv().item.get(), item.get());
}

TEST(BroadcastChannel, AReceiverTooFarBehindIsToldHowManyItMissed) {
  struct Case {
    const char* name;
    std::uint32_t sent;
    std::uint64_t missed;
  };
  // A default channel holds 64 items, so missed = sent - 64 once that is exceeded: after 100
  // sends, 36 are lost and numbers 36 to 99 remain.
  const Case cases[] = {
      {"exactly the capacity behind", 64, 0},
      {"65 behind", 65, 1},
      {"100 behind", 100, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BroadcastSender sender;
    auto receiver = sender.subscribe();
    for (std::uint32_t i = 0; i < c.sent; ++i) sender.send(numbered(i));
    BroadcastEvent event = receiver.try_recv();
    // The lag is an event of its own ahead of the first surviving item, so one more read is needed
    // to reach that item. With nothing missed, the first read already holds item 0.
    if (c.missed > 0) {
      ASSERT_EQ(event.kind, Kind::Lagged);
      EXPECT_EQ(event.missed, c.missed);
      event = receiver.try_recv();
    }
    // Then the oldest item still held, and the rest in order.
    for (std::uint32_t expected = static_cast<std::uint32_t>(c.missed); expected < c.sent;
         ++expected) {
      ASSERT_EQ(event.kind, Kind::Item);
      EXPECT_EQ(number_of(event.item), expected);
      event = receiver.try_recv();
    }
    // The loop reads one event ahead, so this is the one after the last item.
    EXPECT_EQ(event.kind, Kind::Empty);
  }
}

TEST(BroadcastChannel, ClosesAfterTheLastSenderOnceReceiversTookWhatTheyHold) {
  // Optionals let the test destroy each sender at a chosen moment.
  std::optional<BroadcastSender> sender(std::in_place);
  std::optional<BroadcastSender> copy(*sender);
  EXPECT_EQ(sender->sender_count(), 2u);
  auto receiver = sender->subscribe();
  sender->send(numbered(1));
  copy->send(numbered(2));
  sender.reset();
  EXPECT_EQ(copy->sender_count(), 1u);
  EXPECT_EQ(receiver.try_recv().kind, Kind::Item);
  EXPECT_EQ(receiver.try_recv().kind, Kind::Item);
  // Empty and not Closed, because `copy` is still alive and could send more.
  EXPECT_EQ(receiver.try_recv().kind, Kind::Empty);
  copy.reset();
  EXPECT_EQ(receiver.try_recv().kind, Kind::Closed);
  // The blocking call has to return on a closed channel too; nothing could wake it later.
  EXPECT_EQ(receiver.recv().kind, Kind::Closed);
}

TEST(BroadcastChannel, CountsReceiversAsTheyComeAndGo) {
  BroadcastSender sender;
  EXPECT_EQ(sender.receiver_count(), 0u);
  {
    auto a = sender.subscribe();
    auto b = sender.subscribe();
    EXPECT_EQ(sender.receiver_count(), 2u);
    // The move hands over the subscription without adding one. At the end of the block the
    // moved-from `a` must not be counted down as well, or the count would not return to exactly 0.
    BroadcastReceiver moved = std::move(a);
    EXPECT_EQ(sender.receiver_count(), 2u);
  }
  EXPECT_EQ(sender.receiver_count(), 0u);
  EXPECT_EQ(sender.send(numbered(1)), 0u);
}

TEST(BroadcastChannel, ReleasesAnItemOnceEveryReceiverTookItOrWent) {
  BroadcastSender sender;
  auto a = sender.subscribe();
  std::optional<BroadcastReceiver> b(sender.subscribe());
  // A weak pointer observes the item's lifetime without prolonging it.
  std::weak_ptr<const visual::FrameGroup> watch;
  {
    BroadcastItem item = numbered(1);
    watch = item;
    // Moved in, so that the test keeps no reference and the channel alone decides how long the
    // item lives.
    sender.send(std::move(item));
  }
  EXPECT_FALSE(watch.expired());
  // The returned event dies with this statement, and its reference with it. The item stays alive
  // because `b` has yet to read it.
  static_cast<void>(a.try_recv());
  EXPECT_FALSE(watch.expired());
  // Dropping the last receiver that still had the item due frees it, though it was never read.
  b.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(BroadcastChannel, WakesReceiversOnSendAndOnClose) {
  std::optional<BroadcastSender> sender(std::in_place);
  auto receiver = sender->subscribe();
  int wakes = 0;
  // The waker is expected to have run by the time `send` or the closing reset returns, so a plain
  // int is enough and can be checked right after.
  receiver.set_waker([&wakes] { ++wakes; });
  sender->send(numbered(1));
  EXPECT_EQ(wakes, 1);
  sender.reset();
  EXPECT_EQ(wakes, 2);
  // The waker refers to `wakes`, which is destroyed before `receiver`, so it is removed first.
  receiver.set_waker(nullptr);
}

TEST(BroadcastChannel, ABlockingReceiveWaitsForTheNextItem) {
  BroadcastSender sender;
  auto receiver = sender.subscribe();
  // The subscription exists before the thread starts, so the item arrives whether the send comes
  // before or after `recv` begins to wait.
  std::thread sending([&sender] { sender.send(numbered(5)); });
  const BroadcastEvent event = receiver.recv();
  sending.join();
  ASSERT_EQ(event.kind, Kind::Item);
  EXPECT_EQ(number_of(event.item), 5u);
}

// Four senders publish under one lock (as publications do), numbering items in sending order;
// eight receivers subscribe at random points and read to the end. Each must see a gapless run
// from its first item, except where it is told exactly how many items it missed.
TEST(BroadcastChannelConcurrency, ReceiversGetGaplessRunsOrExactLags) {
  constexpr int kSenders = 4;
  constexpr int kReceivers = 8;
  constexpr std::uint32_t kPerSender = 2000;
  std::optional<BroadcastSender> sender(std::in_place, std::size_t{16});
  std::mutex publication;
  // Guarded by `publication`; it equals the number of the next item to be sent.
  std::uint32_t next_number = 0;
  std::atomic<int> subscribed{0};

  std::vector<std::thread> receivers;
  std::vector<std::string> failures(kReceivers);
  std::vector<std::uint64_t> seen(kReceivers, 0);
  for (int r = 0; r < kReceivers; ++r) {
    receivers.emplace_back([&, r] {
      std::mt19937 random(static_cast<unsigned>(r) * 7919u + 1);
      // Subscribe at a random point of the run.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      // Subscribing under the publication lock fixes the first number this receiver is due.
      std::optional<BroadcastReceiver> subscription;
      std::uint32_t expected = 0;
      {
        const std::lock_guard lock(publication);
        subscription.emplace(sender->subscribe());
        expected = next_number;
      }
      BroadcastReceiver& receiver = *subscription;
      // Counted only after subscribing: the main thread waits for this before it empties `sender`,
      // through which the receivers subscribe.
      ++subscribed;
      for (;;) {
        const BroadcastEvent event = receiver.recv();
        if (event.kind == Kind::Closed) return;
        if (event.kind == Kind::Lagged) {
          if (event.missed == 0) {
            failures[r] = "a lag of nothing";
            return;
          }
          // A lag moves the due number on: with 10 due and 5 missed, the next item must be 15.
          expected += static_cast<std::uint32_t>(event.missed);
          continue;
        }
        const std::uint32_t number = number_of(event.item);
        if (number != expected) {
          failures[r] =
              "item " + std::to_string(number) + " where " + std::to_string(expected) + " was due";
          return;
        }
        expected = number + 1;
        ++seen[r];
        // Now and then fall behind.
        if (random() % 500 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      BroadcastSender mine = *sender;
      for (std::uint32_t i = 0; i < kPerSender; ++i) {
        // One lock covers both taking the number and sending. Otherwise a thread could take 5, and
        // another send 6 ahead of it, which receivers would see as a gap.
        const std::lock_guard lock(publication);
        mine.send(numbered(next_number++));
      }
    });
  }
  for (auto& t : senders) t.join();
  // Receivers that subscribed after the last send still end with `Closed`.
  while (subscribed.load() < kReceivers) std::this_thread::yield();
  // The threads' copies went when they were joined, so this drops the last sender and ends each
  // receiver's loop with `Closed`. Joining the receivers before this would hang.
  sender.reset();
  for (auto& t : receivers) t.join();
  for (int r = 0; r < kReceivers; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(failures[r], "");
  }
}

}  // namespace
}  // namespace broadcast_channel_test
}  // namespace tarnel::server
