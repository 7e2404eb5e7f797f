// The topology decoded side by side: one quick walk over the payload marks where each run of
// records starts, then the runs decode at once on the load arena into the slot arrays.

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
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
#include "engine/graph/io/container/topology_records.h"
#include "engine/graph/io/load_arena.h"

namespace tarnel::engine {
namespace {

// Steps over records without making them, to find where they start. It only needs to agree with
// the decoder on a payload the decoder takes: a run that does not decode exactly from the start
// the walk found fails, and the whole decode goes back to the calling thread.
class RecordWalk {
 public:
  RecordWalk(std::span<const std::uint8_t> bytes, std::size_t position)
      : begin_(bytes.data()), at_(bytes.data() + position), end_(bytes.data() + bytes.size()) {}

  [[nodiscard]] std::size_t position() const { return static_cast<std::size_t>(at_ - begin_); }

  bool varint(std::uint64_t& out) {
    if (at_ != end_ && *at_ < 0x80) {
      out = *at_++;
      return true;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      if (at_ == end_) return false;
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
    if (n > static_cast<std::uint64_t>(end_ - at_)) return false;
    at_ += n;
    return true;
  }
  bool skip_varint() {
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
        if (!decode_value_compact(reader)) return false;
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
    if (at_ == end_) return false;
    const std::uint8_t tag = *at_++;
    if (tag == 0) return true;
    return tag == 1 && skip_varint() && skip_varint() && skip_name() && skip_properties();
  }

 private:
  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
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

// Marks a run start every `items` records while stepping over `count` of them.
template <class Step>
bool walk_runs(RecordWalk& walk, std::uint64_t count, std::size_t items, bool nodes,
               std::vector<RecordRun>& runs, Step&& step) {
  std::size_t left_in_run = 0;
  for (std::uint64_t i = 0; i < count; ++i, --left_in_run) {
    if (left_in_run == 0) {
      left_in_run = items;
      if (!runs.empty()) runs.back().end = walk.position();
      RecordRun run;
      run.nodes = nodes;
      run.first = static_cast<std::size_t>(i);
      run.count = static_cast<std::size_t>(std::min<std::uint64_t>(items, count - i));
      run.begin = walk.position();
      runs.push_back(std::move(run));
    }
    if (!step(walk)) return false;
  }
  if (!runs.empty()) runs.back().end = walk.position();
  return true;
}

// Decodes the runs on the load arena, taking them in stream order, and gives the payload's read
// pages back in strides as the runs before them are all done.
class RunDecode {
 public:
  RunDecode(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> spent_payload)
      : bytes_(bytes),
        spent_payload_(same_span(bytes, spent_payload) ? bytes : decltype(bytes){}) {}

  // Decodes `runs` with `decode(run, reader)`; false when one fails. An exception a run ends with
  // is rethrown here, after every run has stopped.
  template <class Decode>
  bool decode(std::span<RecordRun> runs, Decode&& decode) {
    done_.assign(runs.size(), false);
    next_done_ = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
      for (std::size_t k = next++; k < runs.size() && !failed; k = next++) {
        RecordRun& run = runs[k];
        try {
          ActiveInternerScope scope(run.names);
          TopologyReader reader(bytes_.subspan(run.begin, run.end - run.begin));
          run.decoded = decode(run, reader) && reader.remaining() == 0;
        } catch (...) {
          const std::lock_guard lock(failure_mutex);
          if (!failure) failure = std::current_exception();
        }
        if (!run.decoded) failed = true;
        finish(runs, k);
      }
    };
    load_arena().execute([&] {
      const auto workers = static_cast<std::size_t>(std::max(1, load_arena().max_concurrency()));
      tbb::parallel_for(
          std::size_t{0}, std::min(workers, runs.size()), [&](std::size_t) { work(); },
          tbb::simple_partitioner());
    });
    if (failure) std::rethrow_exception(failure);
    return !failed;
  }

  // Whether read pages were given back.
  [[nodiscard]] bool spent() const { return released_ != 0; }

 private:
  static constexpr std::size_t kStride = std::size_t{16} << 20;

  static bool same_span(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.data() == b.data() && a.size() == b.size();
  }

  // Marks run k done; once the runs before a point are all done and a stride more lies before it,
  // the pages before it go back.
  void finish(std::span<RecordRun> runs, std::size_t k) {
    const std::lock_guard lock(mutex_);
    done_[k] = true;
    while (next_done_ < runs.size() && done_[next_done_] && runs[next_done_].decoded) ++next_done_;
    if (spent_payload_.empty() || next_done_ == 0) return;
    const std::size_t upto = runs[next_done_ - 1].end;
    if (upto < released_ + kStride) return;
    release_read_pages(spent_payload_.data(), upto);
    released_ = upto;
  }

  std::span<const std::uint8_t> bytes_;
  std::span<const std::uint8_t> spent_payload_;
  std::mutex mutex_;
  std::vector<bool> done_;
  std::size_t next_done_ = 0;
  std::size_t released_ = 0;
};

}  // namespace

SideBySideTopology decode_topology_side_by_side(codec::CompactReader& reader,
                                                const TopologyDecodeHints& hints,
                                                std::size_t run_records) {
  SideBySideTopology out;
  if (run_records == 0) return out;
  // The reader's bytes from its position on.
  codec::CompactReader probe = reader;
  auto all = probe.read_bytes(probe.remaining());
  if (!all) return out;
  const std::span<const std::uint8_t> bytes = *all;

  RecordWalk walk(bytes, 0);
  std::uint64_t node_count = 0;
  if (!walk.varint(node_count) || node_count > bytes.size()) return out;
  std::vector<RecordRun> node_runs;
  if (!walk_runs(walk, node_count, run_records, true, node_runs,
                 [](RecordWalk& w) { return w.skip_node(); })) {
    return out;
  }
  TopologyReader tail(bytes);
  if (!tail.read_bytes(walk.position())) return out;
  auto counts = decode_topology_slot_counts(tail, node_count);
  if (!counts || counts->edge_slots > tail.remaining()) return out;
  RecordWalk edge_walk(bytes, tail.position());
  std::vector<RecordRun> edge_runs;
  if (!walk_runs(edge_walk, counts->edge_slots, run_records, false, edge_runs,
                 [](RecordWalk& w) { return w.skip_edge_slot(); })) {
    return out;
  }
  const std::size_t consumed = edge_walk.position();
  // Side by side only pays when there is more than one run.
  if (node_runs.size() + edge_runs.size() < 2) return out;

  StableGraph::Slots slots;
  slots.node_live = std::move(counts->node_live);
  const std::size_t node_slots = slots.node_live.size();
  // Each node run's first live slot.
  std::size_t live = 0;
  std::size_t next_run = 0;
  for (std::size_t slot = 0; slot < node_slots && next_run < node_runs.size(); ++slot) {
    if (!slots.node_live[slot]) continue;
    if (live == node_runs[next_run].first) node_runs[next_run++].slot = slot;
    ++live;
  }
  if (next_run != node_runs.size()) return out;

  // The nodes first, so that their part of the payload can go back before the edge slots fill.
  RunDecode runs(bytes, hints.spent_payload);
  slots.node_weights.reserve(node_slots);
  advise_huge_pages_for(slots.node_weights);
  slots.node_weights.resize(node_slots);
  const bool nodes_decoded = runs.decode(node_runs, [&](RecordRun& run, TopologyReader& r) {
    return decode_topology_nodes(r, run.count, hints.column_types, slots.node_live, run.slot,
                                 slots.node_weights)
        .has_value();
  });
  out.spent = runs.spent();
  if (!nodes_decoded) return out;
  const auto edge_slots = static_cast<std::size_t>(counts->edge_slots);
  slots.edge_weights.reserve(edge_slots);
  slots.edge_links.reserve(edge_slots);
  advise_huge_pages_for(slots.edge_weights);
  advise_huge_pages_for(slots.edge_links);
  slots.edge_weights.resize(edge_slots);
  slots.edge_links.resize(edge_slots);
  const bool edges_decoded = runs.decode(edge_runs, [&](RecordRun& run, TopologyReader& r) {
    return decode_topology_edges(r, run.first, run.count, slots.node_live, slots).has_value();
  });
  out.spent = runs.spent();
  if (!edges_decoded) return out;

  // The names in the order the stream meets them: each run's in its own order, the runs in
  // stream order, so the interner fills as one decode from the front would fill it.
  if (StringInterner* names = active_interner()) {
    bool interned = true;
    for (const auto* list : {&node_runs, &edge_runs}) {
      for (const RecordRun& run : *list) {
        run.names.for_each([&](InternedKey key, std::string_view text) {
          if (interned && !names->try_intern(key, text)) interned = false;
        });
        if (!interned) return out;
      }
    }
  }
  auto graph = StableGraph::build(std::move(slots));
  if (!graph || !reader.read_bytes(consumed)) return out;
  out.graph = std::move(*graph);
  return out;
}

}  // namespace tarnel::engine
