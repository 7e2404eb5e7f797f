/*
 * Senders and receivers are handles to one shared core: a ring of slots, a count of sent items,
 * and one cursor per receiver, all under a single mutex. A send writes the slot at the tail, sets
 * how many receivers still owe it a take, then signals the condition variable and runs the
 * callbacks after unlocking. Receivers pull through `take`, which compares their cursor with the
 * tail to choose between an item, a lag report, empty and closed. Positions only grow and are
 * reduced modulo the ring size to find a slot, so cursors stay comparable after the ring wraps.
 */
#include "visual-cli/broadcast/broadcast_channel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnel::server {

struct BroadcastCore {
  struct Slot {
    BroadcastItem item;
    // Receivers that were subscribed at the send and have not taken the item yet.
    std::size_t remaining = 0;
  };
  struct ReceiverState {
    // The position of the next item this receiver takes.
    std::uint64_t next = 0;
    // Shared so that a snapshot made by `wakers` keeps the callback alive after the lock is
    // dropped, even if the receiver replaces it or goes away meanwhile.
    std::shared_ptr<const std::function<void()>> waker;
  };
  using Wakers = std::vector<std::shared_ptr<const std::function<void()>>>;

  // At least one slot, since positions are taken modulo the ring size.
  explicit BroadcastCore(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

  // The oldest position the ring still holds. Requires: `mutex` held.
  [[nodiscard]] std::uint64_t oldest_held() const {
    // With 4 slots and a tail of 10, positions 6 to 9 are held, so this gives 6; until the ring
    // has filled it is 0.
    return tail > ring.size() ? tail - ring.size() : 0;
  }

  // Collects every receiver's callback. Requires: `mutex` held.
  [[nodiscard]] Wakers wakers() const {
    Wakers out;
    for (const auto& [id, receiver] : receivers) {
      if (receiver.waker) out.push_back(receiver.waker);
    }
    return out;
  }

  // The next event of `receiver`. Requires: `mutex` held.
  BroadcastEvent take(ReceiverState& receiver) {
    BroadcastEvent event;
    if (receiver.next < tail) {
      const std::uint64_t oldest = oldest_held();
      // The slot for this position already holds a newer item. With 4 slots, a tail of 10 and a
      // cursor at 3, the oldest is 6: 3 are reported missed and the cursor moves to 6, without
      // touching any slot's count.
      if (receiver.next < oldest) {
        event.kind = BroadcastEvent::Kind::Lagged;
        event.missed = oldest - receiver.next;
        receiver.next = oldest;
        return event;
      }
      Slot& slot = ring[receiver.next % ring.size()];
      event.kind = BroadcastEvent::Kind::Item;
      event.item = slot.item;
      // The last receiver to take the item empties the slot, so the ring doesn't keep the frames
      // until it wraps.
      if (slot.remaining > 0 && --slot.remaining == 0) slot.item.reset();
      ++receiver.next;
      return event;
    }
    // Reached only when the cursor has caught up with the tail, so remaining items are delivered
    // before the close is reported.
    event.kind = senders == 0 ? BroadcastEvent::Kind::Closed : BroadcastEvent::Kind::Empty;
    return event;
  }

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by `mutex`.
  std::vector<Slot> ring;
  std::uint64_t tail = 0;
  // Counts the sender that creates the core; only copies add to it.
  std::size_t senders = 1;
  std::uint64_t next_id = 0;
  std::unordered_map<std::uint64_t, ReceiverState> receivers;
};

namespace {

// Call without the mutex held: a callback that calls `try_recv` locks it again.
void run_broadcast_wakers(const BroadcastCore::Wakers& wakers) {
  for (const auto& waker : wakers) (*waker)();
}

}  // namespace

BroadcastSender::BroadcastSender(std::size_t capacity)
    : core_(std::make_shared<BroadcastCore>(capacity)) {}

BroadcastSender::BroadcastSender(const BroadcastSender& other) : core_(other.core_) {
  if (core_) {
    const std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

BroadcastSender& BroadcastSender::operator=(const BroadcastSender& other) {
  if (this != &other) {
    BroadcastSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The count moves with the handle, leaving `other` without a core, so its `release` does nothing.
BroadcastSender::BroadcastSender(BroadcastSender&& other) noexcept
    : core_(std::move(other.core_)) {}

BroadcastSender& BroadcastSender::operator=(BroadcastSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

BroadcastSender::~BroadcastSender() { release(); }

void BroadcastSender::release() {
  if (!core_) return;
  BroadcastCore::Wakers wakers;
  {
    const std::lock_guard lock(core_->mutex);
    // Only the last sender collects callbacks, because only its departure changes what an idle
    // receiver sees.
    if (--core_->senders == 0) wakers = core_->wakers();
  }
  core_->changed.notify_all();
  run_broadcast_wakers(wakers);
  core_.reset();
}

std::size_t BroadcastSender::send(BroadcastItem item) const {
  BroadcastCore::Wakers wakers;
  std::size_t receivers = 0;
  {
    const std::lock_guard lock(core_->mutex);
    receivers = core_->receivers.size();
    // Returns before the tail advances, so an unheard item uses no position.
    if (receivers == 0) return 0;
    BroadcastCore::Slot& slot = core_->ring[core_->tail % core_->ring.size()];
    slot.item = std::move(item);
    // Overwrites any count left by receivers that lagged past the old item; they no longer owe
    // this slot anything.
    slot.remaining = receivers;
    ++core_->tail;
    wakers = core_->wakers();
  }
  core_->changed.notify_all();
  run_broadcast_wakers(wakers);
  return receivers;
}

BroadcastReceiver BroadcastSender::subscribe() const {
  const std::lock_guard lock(core_->mutex);
  const std::uint64_t id = core_->next_id++;
  // Starting at the tail hides earlier items, whose counts don't include this receiver.
  core_->receivers.emplace(id, BroadcastCore::ReceiverState{core_->tail, nullptr});
  return BroadcastReceiver(core_, id);
}

std::size_t BroadcastSender::receiver_count() const {
  const std::lock_guard lock(core_->mutex);
  return core_->receivers.size();
}

std::size_t BroadcastSender::sender_count() const {
  const std::lock_guard lock(core_->mutex);
  return core_->senders;
}

BroadcastReceiver::BroadcastReceiver(std::shared_ptr<BroadcastCore> core, std::uint64_t id)
    : core_(std::move(core)), id_(id) {}

BroadcastReceiver::BroadcastReceiver(BroadcastReceiver&& other) noexcept
    : core_(std::move(other.core_)), id_(other.id_) {}

BroadcastReceiver& BroadcastReceiver::operator=(BroadcastReceiver&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    id_ = other.id_;
  }
  return *this;
}

BroadcastReceiver::~BroadcastReceiver() { release(); }

void BroadcastReceiver::release() {
  if (!core_) return;
  {
    const std::lock_guard lock(core_->mutex);
    const auto found = core_->receivers.find(id_);
    // The items this receiver still counted for are released by it now.
    for (std::uint64_t pos = std::max(found->second.next, core_->oldest_held()); pos < core_->tail;
         ++pos) {
      BroadcastCore::Slot& slot = core_->ring[pos % core_->ring.size()];
      if (slot.remaining > 0 && --slot.remaining == 0) slot.item.reset();
    }
    core_->receivers.erase(found);
  }
  core_.reset();
}

BroadcastEvent BroadcastReceiver::try_recv() {
  const std::lock_guard lock(core_->mutex);
  return core_->take(core_->receivers.at(id_));
}

BroadcastEvent BroadcastReceiver::recv() {
  std::unique_lock lock(core_->mutex);
  // The reference survives the waits: other subscriptions may rehash the map, but that doesn't
  // move its elements.
  BroadcastCore::ReceiverState& state = core_->receivers.at(id_);
  for (;;) {
    BroadcastEvent event = core_->take(state);
    if (event.kind != BroadcastEvent::Kind::Empty) return event;
    // Waiting releases the mutex; the loop then takes again, so a spurious wakeup or a non-final
    // sender's departure just waits once more.
    core_->changed.wait(lock);
  }
}

void BroadcastReceiver::set_waker(std::function<void()> waker) {
  // An empty function becomes a null pointer, which `wakers` skips.
  auto shared = waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
  const std::lock_guard lock(core_->mutex);
  core_->receivers.at(id_).waker = std::move(shared);
}

}  // namespace tarnel::server
