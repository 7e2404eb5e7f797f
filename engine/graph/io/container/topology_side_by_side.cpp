// The topology decoded side by side: a quick walk over the payload marks where each run of
// records starts, and each run decodes on the load arena into the slot arrays as soon as the walk
// has passed it. The walk follows the payload as it comes in, so the runs at its front decode
// while its back still decompresses.

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/base/huge_pages.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compact.h"
#include "engine/graph/io/container/payload_inflow.h"
#include "engine/graph/io/container/topology_records.h"
#include "engine/graph/io/load_arena.h"

namespace tarnel::engine {
namespace {

// Steps over records without making them, to find where they start. It only needs to agree with
// the decoder on a payload the decoder takes: a run that does not decode exactly from the start
// the walk found fails, and the whole decode goes back to the calling thread. It reads the
// payload's first `limit` bytes, those in so far, and tells a step that ran out of them from one
// that failed on what it read.
class RecordWalk {
 public:
  RecordWalk(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t limit)
      : begin_(bytes.data()), at_(begin_ + position), end_(begin_ + limit) {}

  [[nodiscard]] std::size_t position() const { return static_cast<std::size_t>(at_ - begin_); }
  [[nodiscard]] std::size_t limit() const { return static_cast<std::size_t>(end_ - begin_); }
  void reset(std::size_t position, std::size_t limit) {
    at_ = begin_ + position;
    end_ = begin_ + limit;
    ran_out_ = false;
  }
  // Whether a step failed for want of bytes past the limit (more bytes may let it pass).
  [[nodiscard]] bool ran_out() const { return ran_out_; }

  bool varint(std::uint64_t& out) {
    if (at_ != end_ && *at_ < 0x80) {
      out = *at_++;
      return true;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      if (at_ == end_) return out_of_bytes();
      const std::uint8_t b = *at_++;
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        out = value;
        return true;
      }
    }
    return false;
  }
  bool skip(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(end_ - at_)) return out_of_bytes();
    at_ += n;
    return true;
  }
  // Steps over a varint: with eight bytes at hand, its end is the first byte without the
  // continuation bit among them, found at once.
  bool skip_varint() {
    if constexpr (std::endian::native == std::endian::little) {
      if (end_ - at_ >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at_, sizeof word);
        const std::uint64_t ends = ~word & 0x8080808080808080ULL;
        if (ends != 0) {
          at_ += (std::countr_zero(ends) >> 3) + 1;
          return true;
        }
      }
    }
    std::uint64_t ignored = 0;
    return varint(ignored);
  }
  bool skip_name() {
    std::uint64_t length = 0;
    return varint(length) && skip(length);
  }
  // A value: the common scalars are stepped over here, every other kind is decoded and dropped.
  bool skip_value() {
    const std::uint8_t* start = at_;
    std::uint64_t index = 0;
    if (!varint(index)) return false;
    switch (index) {
      case static_cast<std::uint64_t>(ValueKind::UniqueId):
      case static_cast<std::uint64_t>(ValueKind::Int64):
      case static_cast<std::uint64_t>(ValueKind::NodeRef):
        return skip_varint();
      case static_cast<std::uint64_t>(ValueKind::Float64):
        return skip(8);
      case static_cast<std::uint64_t>(ValueKind::String):
        return skip_name();
      case static_cast<std::uint64_t>(ValueKind::Boolean):
        return skip(1);
      case static_cast<std::uint64_t>(ValueKind::Null):
        return true;
      default: {
        codec::CompactReader reader(std::span<const std::uint8_t>(start, end_));
        if (auto value = decode_value_compact(reader); !value) {
          return value.error().kind == codec::CompactDecodeErrorKind::UnexpectedEnd ? out_of_bytes()
                                                                                    : false;
        }
        at_ = start + reader.position();
        return true;
      }
    }
  }
  bool skip_properties() {
    std::uint64_t count = 0;
    if (!varint(count)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!skip_name() || !skip_value()) return false;
    }
    return true;
  }
  bool skip_node() { return skip_value() && skip_value() && skip_name() && skip_properties(); }
  bool skip_edge_slot() {
    if (at_ == end_) return out_of_bytes();
    const std::uint8_t tag = *at_++;
    if (tag == 0) return true;
    return tag == 1 && skip_varint() && skip_varint() && skip_name() && skip_properties();
  }

 private:
  bool out_of_bytes() {
    ran_out_ = true;
    return false;
  }

  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  bool ran_out_ = false;
};

// A run of records: nodes from live slot `slot` on, or edge slots from `first`; its bytes, and
// the names it met in the order it met them.
struct RecordRun {
  bool nodes = false;
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t slot = 0;
  StringInterner names;
  bool decoded = false;
};

// Steps over one record with `step`, waiting for more of the payload while the record runs past
// the bytes in: a step that ran out of them is taken again from the record's start once more
// bytes are in, and fails for good once they all are; a step that failed on what it read fails
// at once, without waiting for the rest of the stream. Every read goes forward, so a record read
// whole from a front is read as from the whole payload.
template <class Step>
bool follow(RecordWalk& walk, PayloadInflow& inflow, Step& step) {
  const std::size_t at = walk.position();
  while (!step(walk)) {
    if (!walk.ran_out()) return false;
    const std::size_t had = walk.limit();
    const std::size_t now = inflow.wait_past(had);
    if (now <= had) return false;
    walk.reset(at, now);
  }
  return true;
}

// Decodes runs on the load arena as they are started, in the order the walk found them, and gives
// the payload's read pages back in strides as the runs before them are all done (never past what
// the payload's producer still reads).
class RunDecode {
 public:
  using Decode = std::function<bool(RecordRun&, TopologyReader&)>;

  // `spent_payload`, when not empty, is the payload, whose read pages may be given back.
  RunDecode(const PayloadInflow& inflow, std::span<const std::uint8_t> spent_payload, Decode decode)
      : inflow_(inflow), spent_payload_(spent_payload), decode_(std::move(decode)) {}
  ~RunDecode() {
    try {
      wait();
    } catch (...) {
      // Only a failed decode leaves without waiting, and it is already failing.
    }
  }
  RunDecode(const RunDecode&) = delete;
  RunDecode& operator=(const RunDecode&) = delete;

  // Adds a run, not started yet; its index.
  std::size_t add(RecordRun run) {
    const std::lock_guard lock(mutex_);
    runs_.push_back(std::move(run));
    done_.push_back(false);
    return runs_.size() - 1;
  }
  // Sets where run k, the last one added, ends.
  void close(std::size_t k, std::size_t end) {
    const std::lock_guard lock(mutex_);
    runs_[k].end = end;
    closed_ = k + 1;
  }
  // Starts the decode of the runs closed and not started yet, in list order, as long as
  // `startable(run)` says the arrays a run fills are made.
  template <class Startable>
  void start_closed(Startable&& startable) {
    while (next_start_ < closed_) {
      RecordRun* run = nullptr;
      {
        const std::lock_guard lock(mutex_);
        run = &runs_[next_start_];
      }
      if (!startable(*run)) return;
      ++next_start_;
      started_ = true;
      // A task for each run started, but each task takes the next run not taken yet: whatever
      // order the arena runs its tasks in (a thread waiting alone takes its newest first), the
      // runs decode from the front, so the payload's pages go back as they do.
      load_arena().execute([&] {
        group_.run([this] {
          const std::size_t k = next_take_++;
          RecordRun* taken = nullptr;
          {
            const std::lock_guard lock(mutex_);
            taken = &runs_[k];
          }
          decode(*taken, k);
        });
      });
    }
  }
  // Whether a run started failed.
  [[nodiscard]] bool failed() const { return failed_; }
  // Waits for every run started: false when one failed. An exception a run ended with is
  // rethrown here.
  bool wait() {
    if (started_) {
      load_arena().execute([&] { group_.wait(); });
      started_ = false;
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return !failed_;
  }
  // Whether read pages were given back.
  [[nodiscard]] bool spent() const { return released_ != 0; }
  // The runs; for the caller once every run is done.
  [[nodiscard]] std::deque<RecordRun>& runs() { return runs_; }

 private:
  static constexpr std::size_t kStride = std::size_t{16} << 20;

  void decode(RecordRun& run, std::size_t k) {
    if (!failed_) {
      try {
        ActiveInternerScope scope(run.names);
        TopologyReader reader(inflow_.bytes().subspan(run.begin, run.end - run.begin));
        run.decoded = decode_(run, reader) && reader.remaining() == 0;
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      if (!run.decoded) failed_ = true;
    }
    finish(k);
  }

  // Marks run k done; once the runs before a point are all done and a stride more lies before it,
  // the pages before it go back.
  void finish(std::size_t k) {
    const std::lock_guard lock(mutex_);
    done_[k] = true;
    while (next_done_ < runs_.size() && done_[next_done_] && runs_[next_done_].decoded) {
      ++next_done_;
    }
    if (spent_payload_.empty() || next_done_ == 0) return;
    const std::size_t upto = std::min(runs_[next_done_ - 1].end, inflow_.settled());
    if (upto < released_ + kStride) return;
    release_read_pages(spent_payload_.data(), upto);
    released_ = upto;
  }

  const PayloadInflow& inflow_;
  std::span<const std::uint8_t> spent_payload_;
  Decode decode_;
  tbb::task_group group_;
  bool started_ = false;
  std::atomic<bool> failed_{false};
  std::atomic<std::size_t> next_take_{0};  // the next run a task takes
  std::exception_ptr failure_;
  std::mutex mutex_;  // guards the lists' shape, done_, next_done_, released_ and failure_
  std::deque<RecordRun> runs_;
  std::deque<bool> done_;
  std::size_t next_done_ = 0;
  std::size_t released_ = 0;
  std::size_t closed_ = 0;  // the walk's alone, as next_start_
  std::size_t next_start_ = 0;
};

// Slot arrays made on the load arena while the walk goes on: a freshly mapped array of hundreds
// of megabytes costs its page faults before it is filled, which is no walking thread's work.
class ArrayFill {
 public:
  ArrayFill() = default;
  ~ArrayFill() {
    try {
      wait();
    } catch (...) {
      // Only a failed decode leaves without waiting, and it is already failing.
    }
  }
  ArrayFill(const ArrayFill&) = delete;
  ArrayFill& operator=(const ArrayFill&) = delete;

  void run(std::function<void()> make) {
    left_.fetch_add(1, std::memory_order_relaxed);
    running_ = true;
    load_arena().execute([&] {
      group_.run([this, make = std::move(make)] {
        make();
        left_.fetch_sub(1, std::memory_order_release);
      });
    });
  }
  // Whether every array is made (none failed).
  [[nodiscard]] bool made() const { return left_.load(std::memory_order_acquire) == 0; }
  // Waits for every array; rethrows the exception one failed with.
  void wait() {
    if (!running_) return;
    running_ = false;
    load_arena().execute([&] { group_.wait(); });
  }

 private:
  tbb::task_group group_;
  std::atomic<int> left_{0};
  bool running_ = false;
};

// Marks a run every `items` records while stepping over `count` of them, calling `closed()` as
// the walk passes the end of each. False when a step fails or a run started failed.
template <class Step, class Closed>
bool walk_runs(RecordWalk& walk, PayloadInflow& inflow, std::uint64_t count, std::size_t items,
               bool nodes, RunDecode& runs, Step&& step, Closed&& closed) {
  std::size_t left_in_run = 0;
  std::optional<std::size_t> open;
  for (std::uint64_t i = 0; i < count; ++i, --left_in_run) {
    if (left_in_run == 0) {
      left_in_run = items;
      if (open) {
        runs.close(*open, walk.position());
        closed();
        if (runs.failed()) return false;
      }
      RecordRun run;
      run.nodes = nodes;
      run.first = static_cast<std::size_t>(i);
      run.count = static_cast<std::size_t>(std::min<std::uint64_t>(items, count - i));
      run.begin = walk.position();
      open = runs.add(std::move(run));
    }
    if (!follow(walk, inflow, step)) return false;
  }
  if (open) {
    runs.close(*open, walk.position());
    closed();
  }
  return true;
}

// What follows the nodes, read from `at` once enough of the payload is in; `at` moves past it.
std::optional<TopologySlotCounts> follow_slot_counts(PayloadInflow& inflow, std::size_t& at,
                                                     std::size_t have, std::uint64_t node_count) {
  const std::span<const std::uint8_t> bytes = inflow.bytes();
  while (true) {
    TopologyReader tail = TopologyReader(bytes.first(have)).at(at);
    auto counts = decode_topology_slot_counts(tail, node_count);
    if (counts) {
      at = tail.position();
      return std::move(*counts);
    }
    if (counts.error().kind != codec::CompactDecodeErrorKind::UnexpectedEnd) return std::nullopt;
    const std::size_t now = inflow.wait_past(have);
    if (now <= have) return std::nullopt;
    have = now;
  }
}

// The side-by-side decode of the payload `inflow` brings; `consumed` is where the topology ended,
// which must be the payload's end when `fill` says so. Nothing is interned before the payload is
// known sound and the decode a success.
SideBySideTopology decode_runs(PayloadInflow& inflow, std::span<const InternedKey> column_types,
                               std::span<const std::uint8_t> spent_payload, std::size_t run_records,
                               std::size_t node_run_records, bool fill,
                               const std::function<void()>& spent, std::size_t& consumed) {
  SideBySideTopology out;
  if (node_run_records == 0) node_run_records = run_records;
  if (run_records == 0) return out;
  const std::span<const std::uint8_t> bytes = inflow.bytes();
  RecordWalk walk(bytes, 0, inflow.ready());
  std::uint64_t node_count = 0;
  const auto read_count = [&](RecordWalk& w) { return w.varint(node_count); };
  if (!follow(walk, inflow, read_count) || node_count > bytes.size()) return out;

  StableGraph::Slots slots;
  RunDecode runs(inflow, spent_payload, [&](RecordRun& run, TopologyReader& r) {
    if (run.nodes) {
      return decode_topology_nodes(r, run.count, column_types, slots.node_live, run.slot,
                                   slots.node_weights)
          .has_value();
    }
    return decode_topology_edges(r, run.first, run.count, slots.node_live, slots).has_value();
  });
  if (!walk_runs(
          walk, inflow, node_count, node_run_records, true, runs,
          [](RecordWalk& w) { return w.skip_node(); }, [] {})) {
    return out;
  }
  std::size_t edges_at = walk.position();
  auto counts = follow_slot_counts(inflow, edges_at, walk.limit(), node_count);
  if (!counts || counts->edge_slots > bytes.size() - edges_at) return out;
  const std::size_t node_runs = runs.runs().size();
  const auto edge_slots = static_cast<std::size_t>(counts->edge_slots);
  // Side by side only pays when there is more than one run.
  if (node_runs + (edge_slots + run_records - 1) / run_records < 2) return out;

  slots.node_live = std::move(counts->node_live);
  const std::size_t node_slots = slots.node_live.size();
  // Each node run's first live slot.
  std::size_t live = 0;
  std::size_t next_run = 0;
  for (std::size_t slot = 0; slot < node_slots && next_run < node_runs; ++slot) {
    if (!slots.node_live[slot]) continue;
    if (live == runs.runs()[next_run].first) runs.runs()[next_run++].slot = slot;
    ++live;
  }
  if (next_run != node_runs) return out;

  // The slot arrays are made on the load arena while the walk goes on, each run starting once
  // the walk has passed it and its arrays are made: the nodes first, so that their part of the
  // payload can go back before the edge slots fill.
  slots.node_weights.reserve(node_slots);
  slots.edge_weights.reserve(edge_slots);
  slots.edge_links.reserve(edge_slots);
  advise_huge_pages_for(slots.node_weights);
  advise_huge_pages_for(slots.edge_weights);
  advise_huge_pages_for(slots.edge_links);
  ArrayFill node_arrays;
  ArrayFill edge_arrays;
  node_arrays.run([&] { slots.node_weights.resize(node_slots); });
  edge_arrays.run([&] { slots.edge_weights.resize(edge_slots); });
  edge_arrays.run([&] { slots.edge_links.resize(edge_slots); });
  const auto startable = [&](const RecordRun& run) {
    return run.nodes ? node_arrays.made() : edge_arrays.made();
  };
  walk.reset(edges_at, inflow.ready());
  const bool walked = walk_runs(
                          walk, inflow, edge_slots, run_records, false, runs,
                          [](RecordWalk& w) { return w.skip_edge_slot(); },
                          [&] { runs.start_closed(startable); }) &&
                      !runs.failed();
  node_arrays.wait();
  edge_arrays.wait();
  if (walked) runs.start_closed([](const RecordRun&) { return true; });
  const bool decoded = runs.wait();
  out.spent = runs.spent();
  if (!walked || !decoded) return out;
  consumed = walk.position();
  if ((fill && consumed != bytes.size()) || !inflow.wait_sound()) return out;
  if (spent) spent();

  // The names in the order the stream meets them: each run's in its own order, the runs in
  // stream order, so the interner fills as one decode from the front would fill it.
  if (StringInterner* names = active_interner()) {
    bool interned = true;
    for (const RecordRun& run : runs.runs()) {
      run.names.for_each([&](InternedKey key, std::string_view text) {
        if (interned && !names->try_intern(key, text)) interned = false;
      });
      if (!interned) return out;
    }
  }
  auto graph = StableGraph::build(std::move(slots));
  if (!graph) return out;
  out.graph = std::move(*graph);
  return out;
}

bool same_span(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.data() == b.data() && a.size() == b.size();
}

}  // namespace

SideBySideTopology decode_topology_side_by_side(codec::CompactReader& reader,
                                                const TopologyDecodeHints& hints,
                                                std::size_t run_records,
                                                std::size_t node_run_records) {
  // The reader's bytes from its position on.
  codec::CompactReader probe = reader;
  auto all = probe.read_bytes(probe.remaining());
  if (!all) return {};
  PayloadInflow inflow(*all);
  std::size_t consumed = 0;
  SideBySideTopology out =
      decode_runs(inflow, hints.column_types,
                  same_span(*all, hints.spent_payload) ? *all : std::span<const std::uint8_t>{},
                  run_records, node_run_records, false, {}, consumed);
  if (out.graph && !reader.read_bytes(consumed)) out.graph.reset();
  return out;
}

SideBySideTopology decode_topology_inflow(PayloadInflow& inflow,
                                          std::span<const InternedKey> column_types,
                                          std::size_t run_records,
                                          const std::function<void()>& spent,
                                          std::size_t node_run_records) {
  std::size_t consumed = 0;
  return decode_runs(inflow, column_types, inflow.bytes(), run_records, node_run_records, true,
                     spent, consumed);
}

}  // namespace tarnel::engine
