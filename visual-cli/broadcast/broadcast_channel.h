#pragma once
// The broadcast channel that carries every published change to every attached browser.
//
// A ring of `capacity` items shared by one or more senders and any number of receivers. Each item
// is a shared, immutable frame group: every receiver gets a handle to the same frames, nothing is
// copied per receiver. A receiver sees only the items sent after it subscribed, in sending order,
// through its own cursor. A receiver that falls more than `capacity` items behind loses the oldest
// ones: its next receive reports how many it missed and moves it to the oldest item still held.
//
// A send never waits on a receiver: it stores the item (or drops it when nobody is subscribed),
// wakes the waiting receivers and returns. An item is released once every receiver that was
// subscribed when it was sent has taken it or gone.
//
// The channel closes when the last sender copy is destroyed: receivers still get what they hold,
// then `Closed`.
//
// Thread safety: senders and receivers may be used from any thread; one lock guards the ring, the
// cursors' bookkeeping and the counts. A single receiver is not shared between threads without
// external ordering (it is a move-only handle owned by one socket session).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "visual-core/protocol/frame.h"

namespace tarnel::server {

// One published change: the frame group of a SHARED_UPDATE with its chunks.
using BroadcastItem = std::shared_ptr<const visual::FrameGroup>;

// The default capacity of the server's channel.
inline constexpr std::size_t kBroadcastCapacity = 64;

class BroadcastReceiver;
struct BroadcastCore;

// What one receive yields.
struct BroadcastEvent {
  enum class Kind {
    // `item` is the next item.
    Item,
    // `missed` items were dropped for this receiver; the next receive yields the oldest held item.
    Lagged,
    // Nothing new yet (only from `try_recv`).
    Empty,
    // Every sender is gone and this receiver has taken everything it held.
    Closed,
  };
  Kind kind = Kind::Empty;
  BroadcastItem item;
  std::uint64_t missed = 0;
};

// A sender handle. Copies share the channel and count as senders; the channel closes when the last
// one is destroyed.
class BroadcastSender {
 public:
  // A new channel holding at most `capacity` items (at least 1; 64 by default), with this one
  // sender and no receiver.
  BroadcastSender() : BroadcastSender(kBroadcastCapacity) {}
  explicit BroadcastSender(std::size_t capacity);
  BroadcastSender(const BroadcastSender& other);
  BroadcastSender& operator=(const BroadcastSender& other);
  BroadcastSender(BroadcastSender&& other) noexcept;
  BroadcastSender& operator=(BroadcastSender&& other) noexcept;
  ~BroadcastSender();

  // Hands `item` to every current receiver and returns how many that is; with no receiver the
  // item is dropped and 0 returned. Never blocks on a receiver.
  std::size_t send(BroadcastItem item) const;

  // A new receiver that will see the items sent from now on.
  [[nodiscard]] BroadcastReceiver subscribe() const;

  // The receivers subscribed now, counted under the channel's lock.
  [[nodiscard]] std::size_t receiver_count() const;

  // The sender copies alive now.
  [[nodiscard]] std::size_t sender_count() const;

 private:
  void release();
  std::shared_ptr<BroadcastCore> core_;
};

// A receiver handle: move-only, unsubscribed when destroyed.
class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept;
  BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver();

  // The next event without waiting: an item, a lag report, `Empty` or `Closed`.
  [[nodiscard]] BroadcastEvent try_recv();

  // The next event, waiting while there is none (never `Empty`).
  [[nodiscard]] BroadcastEvent recv();

  // Installs a callback run after every send and when the channel closes, from the sending (or
  // closing) thread, outside the channel's lock. It must not block: a socket session uses it to
  // schedule a `try_recv` on its own executor. Replaces an earlier callback; an empty one clears.
  void set_waker(std::function<void()> waker);

 private:
  friend class BroadcastSender;
  BroadcastReceiver(std::shared_ptr<BroadcastCore> core, std::uint64_t id);
  void release();

  std::shared_ptr<BroadcastCore> core_;
  std::uint64_t id_ = 0;
};

}  // namespace tarnel::server
