#pragma once
// The keep-alive arena of a disk graph.
//
// A disk graph has no node or edge records of its own: it assembles one when asked and hands it
// out by reference. The arena keeps every record it is given alive, at a fixed address, until no
// read scope that could have seen it is still open. Each record is tagged with the epoch counter's
// value when it was retained; each read scope takes a fresh epoch when it opens. A scope with
// epoch e can only hold records tagged above e, so once every open scope has an epoch of at least
// m, records tagged m or less are unreachable and may be freed. When the last scope closes (or a
// scope opens with none open) everything is freed.
//
// Open scopes are registered in shards, a thread's scopes in the shard the thread was given, so
// that threads opening and closing scopes at once (a parallel scan opens one per unit of work)
// take different locks. Only the closing of the oldest open scope, and the opening of a scope
// while none is open and records are retained, look at every shard.
//
// Thread safety: all members may be called from any thread, and a scope may be closed on another
// thread than the one that opened it. Lock order: the shards in index order, then the node queue
// mutex, then the edge queue mutex; no member takes them in another order. `clear_locked` is for
// the writer, which holds the graph exclusively (no scope is open then).
//
// The arena is generic in its two record types so that the retention rules can be exercised with
// any record; the disk graph instantiates it with `NodeRecord` and `EdgeRecord`.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnel::engine::disk {

namespace keep_alive_detail {

inline constexpr std::size_t kReaderShards = 16;

// The reader shard of the calling thread: threads are given shards in turn as they first ask.
inline std::size_t thread_reader_shard() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t shard =
      next.fetch_add(1, std::memory_order_relaxed) % kReaderShards;
  return shard;
}

}  // namespace keep_alive_detail

template <class NodeRec, class EdgeRec>
class BasicKeepAliveArena {
 public:
  // An open read scope: closes itself when destroyed. Move-only.
  class ReadScope {
   public:
    ReadScope(ReadScope&& other) noexcept
        : arena_(std::move(other.arena_)), epoch_(other.epoch_), shard_(other.shard_) {}
    ReadScope& operator=(ReadScope&& other) noexcept {
      if (this != &other) {
        close();
        arena_ = std::move(other.arena_);
        epoch_ = other.epoch_;
        shard_ = other.shard_;
      }
      return *this;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    ~ReadScope() { close(); }

    [[nodiscard]] std::uint64_t epoch() const { return epoch_; }
    [[nodiscard]] bool is_open() const { return arena_ != nullptr; }

    // Closes the scope early; later calls do nothing.
    void close() {
      if (arena_) {
        arena_->end_read(epoch_, shard_);
        arena_.reset();
      }
    }

   private:
    friend class BasicKeepAliveArena;
    ReadScope(std::shared_ptr<BasicKeepAliveArena> arena, std::uint64_t epoch, std::size_t shard)
        : arena_(std::move(arena)), epoch_(epoch), shard_(shard) {}

    std::shared_ptr<BasicKeepAliveArena> arena_;
    std::uint64_t epoch_ = 0;
    std::size_t shard_ = 0;
  };

  // No readers, empty queues, epoch 1.
  static std::shared_ptr<BasicKeepAliveArena> create() {
    return std::shared_ptr<BasicKeepAliveArena>(new BasicKeepAliveArena());
  }

  BasicKeepAliveArena(const BasicKeepAliveArena&) = delete;
  BasicKeepAliveArena& operator=(const BasicKeepAliveArena&) = delete;

  // Moves the record into the arena; the reference stays valid until the record is freed (see the
  // model above).
  const NodeRec& retain_node(NodeRec record) { return retain(nodes_, std::move(record)); }
  const EdgeRec& retain_edge(EdgeRec record) { return retain(edges_, std::move(record)); }

  // Opens a read scope on `arena` (shared so that the scope keeps the arena alive).
  static ReadScope begin_read(const std::shared_ptr<BasicKeepAliveArena>& arena) {
    BasicKeepAliveArena& a = *arena;
    const std::size_t shard = keep_alive_detail::thread_reader_shard();
    // With no scope open, records retained outside scopes are unreachable: free them first. The
    // shard locks make the test and the registration one step against every other opening.
    if (a.oldest_open_.load(std::memory_order_acquire) == kNoScope && a.retained_any()) {
      AllShards all(a);
      if (a.no_scope_open_locked()) a.clear();
      return ReadScope(arena, a.register_locked(shard), shard);
    }
    std::lock_guard shard_lock(a.shards_[shard].mutex);
    return ReadScope(arena, a.register_locked(shard), shard);
  }

  // Frees every retained record. Takes the queue mutexes only; callers that need the shard locks
  // too take them first (`clear_locked`).
  void clear() {
    clear_queue(nodes_);
    clear_queue(edges_);
  }

  void clear_locked() {
    AllShards all(*this);
    clear();
  }

  // Observers, for diagnostics and tests.
  [[nodiscard]] std::uint64_t next_epoch() const { return epoch_.load(); }
  [[nodiscard]] std::size_t open_scope_count() const {
    AllShards all(*this);
    std::size_t count = 0;
    for (const ReaderShard& shard : shards_) count += shard.epochs.size();
    return count;
  }
  [[nodiscard]] std::size_t retained_node_count() const { return queue_size(nodes_); }
  [[nodiscard]] std::size_t retained_edge_count() const { return queue_size(edges_); }

 private:
  static constexpr std::uint64_t kNoScope = std::numeric_limits<std::uint64_t>::max();

  template <class Rec>
  struct Queue {
    mutable std::mutex mutex;
    // Guarded by `mutex`; epochs are non-decreasing from front to back.
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Rec>>> entries;
    // The number of entries, readable without the mutex.
    std::atomic<std::size_t> size{0};
  };

  // The epochs of the open scopes registered here, in no order. Padded to a cache line so that
  // threads on different shards do not share one.
  struct alignas(64) ReaderShard {
    mutable std::mutex mutex;
    std::vector<std::uint64_t> epochs;  // guarded by mutex
  };

  // Holds every shard's lock, taken in index order.
  class AllShards {
   public:
    explicit AllShards(const BasicKeepAliveArena& arena) : arena_(arena) {
      for (const ReaderShard& shard : arena_.shards_) shard.mutex.lock();
    }
    ~AllShards() {
      for (auto it = arena_.shards_.rbegin(); it != arena_.shards_.rend(); ++it) it->mutex.unlock();
    }
    AllShards(const AllShards&) = delete;
    AllShards& operator=(const AllShards&) = delete;

   private:
    const BasicKeepAliveArena& arena_;
  };

  BasicKeepAliveArena() = default;

  // Requires: the shard's lock. The epoch is taken under it, so a pass that holds every shard
  // lock sees each scope either registered or not yet given an epoch.
  std::uint64_t register_locked(std::size_t shard) {
    const std::uint64_t epoch = epoch_.fetch_add(1);
    shards_[shard].epochs.push_back(epoch);
    std::uint64_t oldest = oldest_open_.load(std::memory_order_relaxed);
    while (epoch < oldest &&
           !oldest_open_.compare_exchange_weak(oldest, epoch, std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
    return epoch;
  }

  // Requires: every shard's lock.
  [[nodiscard]] bool no_scope_open_locked() const {
    return std::all_of(shards_.begin(), shards_.end(),
                       [](const ReaderShard& shard) { return shard.epochs.empty(); });
  }

  [[nodiscard]] bool retained_any() const {
    return nodes_.size.load(std::memory_order_acquire) != 0 ||
           edges_.size.load(std::memory_order_acquire) != 0;
  }

  template <class Rec>
  const Rec& retain(Queue<Rec>& queue, Rec record) {
    auto box = std::make_unique<Rec>(std::move(record));
    const Rec& ref = *box;
    const std::uint64_t epoch = epoch_.load();
    std::lock_guard queue_lock(queue.mutex);
    queue.entries.emplace_back(epoch, std::move(box));
    queue.size.store(queue.entries.size(), std::memory_order_release);
    return ref;
  }

  template <class Rec>
  static void clear_queue(Queue<Rec>& queue) {
    // Free outside the lock: a record's destructor may be arbitrary work.
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Rec>>> doomed;
    {
      std::lock_guard queue_lock(queue.mutex);
      doomed.swap(queue.entries);
      queue.size.store(0, std::memory_order_release);
    }
  }

  template <class Rec>
  static void free_up_to(Queue<Rec>& queue, std::uint64_t bound) {
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Rec>>> doomed;
    {
      std::lock_guard queue_lock(queue.mutex);
      while (!queue.entries.empty() && queue.entries.front().first <= bound) {
        doomed.push_back(std::move(queue.entries.front()));
        queue.entries.pop_front();
      }
      queue.size.store(queue.entries.size(), std::memory_order_release);
    }
  }

  template <class Rec>
  static std::size_t queue_size(const Queue<Rec>& queue) {
    std::lock_guard queue_lock(queue.mutex);
    return queue.entries.size();
  }

  void end_read(std::uint64_t epoch, std::size_t shard) {
    {
      std::lock_guard shard_lock(shards_[shard].mutex);
      std::vector<std::uint64_t>& epochs = shards_[shard].epochs;
      const auto it = std::find(epochs.begin(), epochs.end(), epoch);
      if (it != epochs.end()) {
        *it = epochs.back();
        epochs.pop_back();
      }
    }
    // `oldest_open_` is never above the oldest open epoch, and only the closing of the oldest
    // scope raises the oldest open epoch: a newer scope closing frees nothing, as before.
    if (epoch != oldest_open_.load(std::memory_order_acquire)) return;
    AllShards all(*this);
    std::uint64_t oldest = kNoScope;
    for (const ReaderShard& s : shards_) {
      for (const std::uint64_t e : s.epochs) oldest = std::min(oldest, e);
    }
    oldest_open_.store(oldest, std::memory_order_release);
    if (oldest == kNoScope) {
      clear();
    } else {
      free_up_to(nodes_, oldest);
      free_up_to(edges_, oldest);
    }
  }

  Queue<NodeRec> nodes_;
  Queue<EdgeRec> edges_;
  std::array<ReaderShard, keep_alive_detail::kReaderShards> shards_;
  std::atomic<std::uint64_t> epoch_{1};
  // At most the smallest epoch of the open scopes (exactly it after every pass over the shards);
  // kNoScope when none is open.
  std::atomic<std::uint64_t> oldest_open_{kNoScope};
};

}  // namespace tarnel::engine::disk
