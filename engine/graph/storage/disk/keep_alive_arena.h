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
// Thread safety: all members may be called from any thread. Lock order: readers mutex, then node
// queue mutex, then edge queue mutex; no member takes them in another order. `clear_locked` is
// for the writer, which holds the graph exclusively (no scope is open then).
//
// The arena is generic in its two record types so that the retention rules can be exercised with
// any record; the disk graph instantiates it with `NodeRecord` and `EdgeRecord`.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace tarnel::engine::disk {

template <class NodeRec, class EdgeRec>
class BasicKeepAliveArena {
 public:
  // An open read scope: closes itself when destroyed. Move-only.
  class ReadScope {
   public:
    ReadScope(ReadScope&& other) noexcept : arena_(std::move(other.arena_)), epoch_(other.epoch_) {}
    ReadScope& operator=(ReadScope&& other) noexcept {
      if (this != &other) {
        close();
        arena_ = std::move(other.arena_);
        epoch_ = other.epoch_;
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
        arena_->end_read(epoch_);
        arena_.reset();
      }
    }

   private:
    friend class BasicKeepAliveArena;
    ReadScope(std::shared_ptr<BasicKeepAliveArena> arena, std::uint64_t epoch)
        : arena_(std::move(arena)), epoch_(epoch) {}

    std::shared_ptr<BasicKeepAliveArena> arena_;
    std::uint64_t epoch_ = 0;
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
    std::lock_guard readers_lock(arena->readers_mutex_);
    if (arena->readers_.empty()) arena->clear();
    const std::uint64_t epoch = arena->epoch_.fetch_add(1);
    arena->readers_.insert(epoch);
    return ReadScope(arena, epoch);
  }

  // Frees every retained record. Takes the queue mutexes only; callers that need the readers
  // mutex too take it first (`clear_locked`).
  void clear() {
    clear_queue(nodes_);
    clear_queue(edges_);
  }

  void clear_locked() {
    std::lock_guard readers_lock(readers_mutex_);
    clear();
  }

  // Observers, for diagnostics and tests.
  [[nodiscard]] std::uint64_t next_epoch() const { return epoch_.load(); }
  [[nodiscard]] std::size_t open_scope_count() const {
    std::lock_guard readers_lock(readers_mutex_);
    return readers_.size();
  }
  [[nodiscard]] std::size_t retained_node_count() const { return queue_size(nodes_); }
  [[nodiscard]] std::size_t retained_edge_count() const { return queue_size(edges_); }

 private:
  template <class Rec>
  struct Queue {
    mutable std::mutex mutex;
    // Guarded by `mutex`; epochs are non-decreasing from front to back.
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Rec>>> entries;
  };

  BasicKeepAliveArena() = default;

  template <class Rec>
  const Rec& retain(Queue<Rec>& queue, Rec record) {
    auto box = std::make_unique<Rec>(std::move(record));
    const Rec& ref = *box;
    const std::uint64_t epoch = epoch_.load();
    std::lock_guard queue_lock(queue.mutex);
    queue.entries.emplace_back(epoch, std::move(box));
    return ref;
  }

  template <class Rec>
  static void clear_queue(Queue<Rec>& queue) {
    // Free outside the lock: a record's destructor may be arbitrary work.
    std::deque<std::pair<std::uint64_t, std::unique_ptr<Rec>>> doomed;
    {
      std::lock_guard queue_lock(queue.mutex);
      doomed.swap(queue.entries);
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
    }
  }

  template <class Rec>
  static std::size_t queue_size(const Queue<Rec>& queue) {
    std::lock_guard queue_lock(queue.mutex);
    return queue.entries.size();
  }

  void end_read(std::uint64_t epoch) {
    std::lock_guard readers_lock(readers_mutex_);
    const bool was_smallest = !readers_.empty() && *readers_.begin() == epoch;
    readers_.erase(epoch);
    if (readers_.empty()) {
      clear();
    } else if (was_smallest) {
      const std::uint64_t smallest_open = *readers_.begin();
      free_up_to(nodes_, smallest_open);
      free_up_to(edges_, smallest_open);
    }
  }

  Queue<NodeRec> nodes_;
  Queue<EdgeRec> edges_;
  mutable std::mutex readers_mutex_;
  std::set<std::uint64_t> readers_;  // guarded by readers_mutex_
  std::atomic<std::uint64_t> epoch_{1};
};

}  // namespace tarnel::engine::disk
