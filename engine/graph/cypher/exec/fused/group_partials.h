#pragma once
// The per-group partial aggregates of the fused node-scan aggregate: one record per group with
// one slot per aggregate item of the RETURN, fed one argument value per matched node, mergeable
// across the chunks of a parallel scan and finished by the slot's kind.
//
// Served: count(*), count (with or without DISTINCT), sum, avg (also spelled mean and average),
// min, max and collect (with or without DISTINCT); each slot keeps only what its kind finishes
// from. Null values are skipped. Only
// UniqueId, Int64 and Float64 are numbers here (Booleans are counted but never summed). Integer
// sums are exact (a 128-bit total with sticky overflow) and fail only when finished outside the
// 64-bit range; float sums reaching NaN or infinity are answers, not errors. min and max keep the
// earliest of values equal in the total value order, also across a merge, where the global
// record is the earlier one. A DISTINCT slot only collects its values (under `value_eq`, a text
// fed as text being the same value as that String) and finishes as their number, or for collect
// as their list in first-fed order. A collect slot keeps its non-null values in the order fed and
// finishes as their list; a merge appends the later chunk's values (its DISTINCT ones not held
// yet), so the list is that of one scan in candidate order.
//
// Not thread-safe: a record belongs to one chunk of a scan; merging happens on one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_functions.h"
#include "engine/graph/cypher/exec/fused/group_index.h"

namespace tarnel::engine::cypher {

// What a slot keeps and how it finishes. `CountRows` counts every row fed, whatever its value;
// `Other` names an aggregate the record does not serve: it keeps nothing and finishes as Null.
enum class PartialKind : std::uint8_t {
  CountRows,
  Count,
  CountDistinct,
  Sum,
  Avg,
  Min,
  Max,
  Collect,
  CollectDistinct,
  Other
};

// The kind of the aggregate named `function` (lower case); `count_all` for count(*) and its
// equivalents.
[[nodiscard]] PartialKind partial_kind_of(std::string_view function, bool distinct, bool count_all);

// The FxHasher hash that `value_hash` gives a String of this text.
[[nodiscard]] std::uint64_t text_value_hash(std::string_view text);

// A set of distinct non-null values, probed with values or texts without a copy; only a value new
// to the set is copied in.
class GroupDistinctValues {
 public:
  void insert(const Value& value);
  void insert_text(std::string_view text);
  // Adds the other set's values (order does not matter: only the size is read).
  void merge(GroupDistinctValues&& other);
  [[nodiscard]] std::size_t size() const { return values_.size(); }
  // In the order they were first inserted.
  [[nodiscard]] const std::vector<Value>& values() const { return values_; }

 private:
  FusedGroupIndex index_;
  std::vector<Value> values_;
};

// One slot of a group's record.
struct PartialSlot {
  std::uint64_t count = 0;          // rows or non-null values fed, by kind
  std::uint64_t numeric_count = 0;  // UniqueId, Int64 and Float64 values
  bool all_integer = true;          // no UniqueId or Float64 seen
  double float_sum = 0.0;
  ExactIntegerSum exact_sum;
  std::optional<Value> held;                      // min or max
  std::unique_ptr<GroupDistinctValues> distinct;  // a CountDistinct or CollectDistinct slot's
  std::unique_ptr<std::vector<Value>> items;      // a Collect slot's values, once fed
};

// One group's record: its slots, one per aggregate item. A default slot is a fresh one of any
// kind, so a record may also be a run of slots inside a larger array (scan_group_table.h).
struct GroupPartials {
  std::vector<PartialSlot> slots;
};

// A fresh record with one slot per kind.
[[nodiscard]] GroupPartials new_group_partials(const std::vector<PartialKind>& kinds);

// Feeds one value into the slot, which has kind `kind`. Requires: `slot` below the record's slot
// count.
inline void accumulate_partial(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                               const Value& value);

// Feeds a String of this text, without making one where the kind needs no value.
void accumulate_partial_text(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                             std::string_view text);

// Feeds an Int64 (a Float64) of this number, without making one where the kind needs no value.
template <class Number>
void accumulate_partial_number(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                               Number number);

// Folds `chunk` (the same group's record from a later chunk, left moved from) into `global`.
void merge_group_partials(std::span<PartialSlot> global, std::span<PartialSlot> chunk,
                          std::span<const PartialKind> kinds);

// The slot's result; fails only for an integer sum outside the 64-bit range ("Integer overflow in
// sum: result is outside the 64-bit integer range"), or with an invariant error for a slot beyond
// the record.
[[nodiscard]] Result<Value, EngineError> finalize_aggregate(std::span<const PartialSlot> partials,
                                                            std::size_t slot, PartialKind kind);

namespace group_partials_detail {
void feed_number(PartialSlot& slot, const Value& value, bool exact);
void offer_min(std::optional<Value>& held, const Value& value);
void offer_max(std::optional<Value>& held, const Value& value);
GroupDistinctValues& distinct_values(PartialSlot& slot);
std::vector<Value>& collected_items(PartialSlot& slot);
}  // namespace group_partials_detail

inline void accumulate_partial(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                               const Value& value) {
  PartialSlot& s = partials[slot];
  if (kind == PartialKind::CountRows) {
    ++s.count;
    return;
  }
  if (value.is_null()) return;
  switch (kind) {
    case PartialKind::Count:
      ++s.count;
      break;
    case PartialKind::CountDistinct:
    case PartialKind::CollectDistinct:
      group_partials_detail::distinct_values(s).insert(value);
      break;
    case PartialKind::Collect:
      group_partials_detail::collected_items(s).push_back(value);
      break;
    case PartialKind::Sum:
      group_partials_detail::feed_number(s, value, true);
      break;
    case PartialKind::Avg:
      group_partials_detail::feed_number(s, value, false);
      break;
    case PartialKind::Min:
      group_partials_detail::offer_min(s.held, value);
      break;
    case PartialKind::Max:
      group_partials_detail::offer_max(s.held, value);
      break;
    case PartialKind::CountRows:
    case PartialKind::Other:
      break;
  }
}

template <class Number>
void accumulate_partial_number(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                               Number number) {
  static_assert(std::is_same_v<Number, std::int64_t> || std::is_same_v<Number, double>);
  constexpr bool integer = std::is_same_v<Number, std::int64_t>;
  PartialSlot& s = partials[slot];
  switch (kind) {
    case PartialKind::CountRows:
    case PartialKind::Count:
      ++s.count;
      return;
    case PartialKind::Sum:
    case PartialKind::Avg:
      // As `feed_number` adds an Int64 (a Float64).
      ++s.numeric_count;
      s.float_sum += static_cast<double>(number);
      if constexpr (integer) {
        if (kind == PartialKind::Sum) s.exact_sum.add(number);
      } else {
        s.all_integer = false;
      }
      return;
    case PartialKind::Other:
      return;
    case PartialKind::CountDistinct:
    case PartialKind::Min:
    case PartialKind::Max:
    case PartialKind::Collect:
    case PartialKind::CollectDistinct:
      break;
  }
  if constexpr (integer) {
    accumulate_partial(partials, slot, kind, Value::int64(number));
  } else {
    accumulate_partial(partials, slot, kind, Value::float64(number));
  }
}

}  // namespace tarnel::engine::cypher
