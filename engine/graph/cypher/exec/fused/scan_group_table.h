#pragma once
// The group table of one run of a fused node-scan aggregate (the whole scan or one chunk of it):
// per group its keys, its first node and its partial aggregates, numbered in the order their
// first node came in. The keys, the first nodes and the partial records are kept flat, one array
// each with a fixed stride per group, so a new group costs no allocation of its own. When every
// aggregate counts rows (count(*)), a group keeps only its count in place of the records.
//
// A group is found by its keys' hash (group_index.h) or, for a single key whose integer values
// are bounded (`column % 6000` stays within -5999 .. 5999), by its Int64 value's position in a
// dense array of group numbers: such a key then needs no hash probe and no key comparison. Any
// other value of that key (a Null, a Float64, an Int64 outside the bound) takes the hash, so
// both find the same groups a hash alone would (Int64s are equal exactly when their integers
// are, and never equal a value of another kind).
//
// Not thread-safe: a table belongs to one worker; chunk tables merge on one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/fused/group_index.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

namespace tarnel::engine::cypher {

// A closed range of Int64 key values.
struct IntKeyRange {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
};

// The widest range a dense array of group numbers covers.
inline constexpr std::uint64_t kDenseKeyRangeLimit = 1U << 17;

// The range every Int64 value of the lowered key lies in, when it is bounded narrowly enough for
// a dense array over at most `candidates` nodes: `expr % integer` (a nonzero divisor).
[[nodiscard]] std::optional<IntKeyRange> dense_key_range(const scan_eval::ScanExpr& key,
                                                         std::size_t candidates);

class ScanGroupTable {
 public:
  ScanGroupTable() = default;
  // A table for groups of `key_count` keys and one partial slot per kind; `dense` is given only
  // for a single key.
  ScanGroupTable(std::size_t key_count, std::span<const PartialKind> kinds,
                 std::optional<IntKeyRange> dense);

  // The group of these keys (their hash as `combine_key_hashes` combines `value_hash`es), made
  // with `node` as its first node when none is.
  [[nodiscard]] std::uint32_t group_of(std::span<const ScanKeyRef> keys, std::uint64_t hash,
                                       std::uint32_t node);

  // Folds a later chunk's table into this one: its new groups are appended in its order, with
  // its first nodes; a known group's partials merge into the earlier ones.
  void merge(ScanGroupTable&& chunk);

  [[nodiscard]] std::size_t size() const { return first_nodes_.size(); }
  [[nodiscard]] std::span<Value> keys(std::size_t group) {
    return {keys_.data() + group * key_count_, key_count_};
  }
  [[nodiscard]] std::span<const Value> keys(std::size_t group) const {
    return {keys_.data() + group * key_count_, key_count_};
  }
  [[nodiscard]] std::uint32_t first_node(std::size_t group) const { return first_nodes_[group]; }

  // Whether every aggregate counts rows: each node then only adds one to its group's count.
  [[nodiscard]] bool counts_rows_only() const { return counts_only_; }
  void count_row(std::uint32_t group) { ++row_counts_[group]; }
  // The group's record. Requires: not `counts_rows_only()`.
  [[nodiscard]] std::span<PartialSlot> partials(std::size_t group) {
    return {slots_.data() + group * kinds_.size(), kinds_.size()};
  }
  // The group's result of an aggregate (`finalize_aggregate`).
  [[nodiscard]] Result<Value, EngineError> finish(std::size_t group, std::size_t aggregate) const;
  // The same, taking a collected list out of its slot instead of copying it: each aggregate of a
  // group is taken once.
  [[nodiscard]] Result<Value, EngineError> take(std::size_t group, std::size_t aggregate);
  // Drops the partial records, once every group's aggregates are finished.
  void release_partials() {
    std::vector<PartialSlot>().swap(slots_);
    std::vector<std::uint64_t>().swap(row_counts_);
  }

 private:
  // The dense array's cell of a single key, or none when the key takes the hash.
  [[nodiscard]] std::uint32_t* dense_cell(const ScanKeyRef& key);
  // Requires: `dense_`.
  [[nodiscard]] std::uint32_t* dense_cell(std::int64_t key);
  std::uint32_t append_group(std::uint32_t node);

  std::size_t key_count_ = 0;
  std::vector<PartialKind> kinds_;
  std::vector<Value> keys_;                 // group g's key k at g * key_count_ + k
  std::vector<std::uint32_t> first_nodes_;  // one per group
  bool counts_only_ = false;
  std::vector<PartialSlot> slots_;         // group g's aggregate a at g * kinds_.size() + a
  std::vector<std::uint64_t> row_counts_;  // with `counts_only_`, one per group
  FusedGroupIndex index_;
  std::optional<IntKeyRange> dense_;
  std::vector<std::uint32_t> dense_groups_;  // per value from dense_->lowest, its group or none
};

}  // namespace tarnel::engine::cypher
