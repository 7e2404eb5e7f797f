/*
 * Keeps the running state of each aggregate in a group and turns it into a result value. Each
 * aggregate owns one slot, and its kind decides which of the slot's fields are fed, merged and
 * read, so the same kinds list must be used from creation to finish. Values are accumulated into
 * slots, the slots of parallel chunks are merged into a global record, and finalizing reads a slot
 * without changing it. Distinct sets and collected lists are allocated when first needed, so a
 * missing one means that nothing was gathered. Merging in chunk order keeps lists and first-seen
 * distinct values in input order.
 */
#include "engine/graph/cypher/exec/fused/group_partials.h"

#include <compare>
#include <iterator>
#include <utility>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine::cypher {

namespace group_partials_detail {

// Adds one number to both running forms of a sum: a double, and with exact set an exact integer
// total. Feeding 2 and 3 leaves both at 5; a later 0.5 clears all_integer, so finalize_aggregate
// returns the double 5.5. Unique ids clear it too, so a sum over ids is a float. Values of other
// kinds change nothing, not even numeric_count.
void feed_number(PartialSlot& s, const Value& value, bool exact) {
  switch (value.kind()) {
    case ValueKind::Int64:
      ++s.numeric_count;
      s.float_sum += static_cast<double>(value.as_int64());
      if (exact) s.exact_sum.add(value.as_int64());
      break;
    case ValueKind::UniqueId:
      ++s.numeric_count;
      s.float_sum += static_cast<double>(value.as_unique_id());
      s.all_integer = false;
      break;
    case ValueKind::Float64:
      ++s.numeric_count;
      s.float_sum += value.as_float64();
      s.all_integer = false;
      break;
    default:
      break;
  }
}

void offer_min(std::optional<Value>& held, const Value& value) {
  // The comparison is strict, so of values that compare equal the one held first stays. Merging
  // chunks in order therefore keeps the earliest one, as a sequential run does.
  if (!held || value_total_cmp(value, *held) == std::strong_ordering::less) held = value;
}

void offer_max(std::optional<Value>& held, const Value& value) {
  if (!held || value_total_cmp(value, *held) == std::strong_ordering::greater) held = value;
}

GroupDistinctValues& distinct_values(PartialSlot& slot) {
  if (!slot.distinct) slot.distinct = std::make_unique<GroupDistinctValues>();
  return *slot.distinct;
}

std::vector<Value>& collected_items(PartialSlot& slot) {
  if (!slot.items) slot.items = std::make_unique<std::vector<Value>>();
  return *slot.items;
}

}  // namespace group_partials_detail

PartialKind partial_kind_of(std::string_view function, bool distinct, bool count_all) {
  if (function == "count") {
    // Distinct is tested before count_all, so when both are set the slot counts distinct values
    // and not rows.
    if (distinct) return PartialKind::CountDistinct;
    return count_all ? PartialKind::CountRows : PartialKind::Count;
  }
  if (function == "sum") return PartialKind::Sum;
  if (function == "avg" || function == "mean" || function == "average") return PartialKind::Avg;
  if (function == "min") return PartialKind::Min;
  if (function == "max") return PartialKind::Max;
  if (function == "collect") return distinct ? PartialKind::CollectDistinct : PartialKind::Collect;
  return PartialKind::Other;
}

// Hashes a borrowed text without building a Value. The kind goes in ahead of the bytes and a
// closing 0xff after them; any change here must keep insert and insert_text filing equal texts
// under the same hash.
std::uint64_t text_value_hash(std::string_view text) {
  FxHasher hasher;
  hasher.write_u64(static_cast<std::uint64_t>(ValueKind::String));
  hasher.write(text);
  hasher.write_u8(0xff);
  return hasher.finish();
}

void GroupDistinctValues::insert(const Value& value) {
  // Texts go through insert_text so that a text given as a Value and the same text given as a view
  // meet under one hash and are stored once.
  if (value.kind() == ValueKind::String) {
    insert_text(value.as_string());
    return;
  }
  const std::uint64_t hash = value_hash(value);
  const auto same = [&](std::uint32_t i) { return value_eq(values_[i], value); };
  if (index_.find(hash, same)) return;
  // The index stores the position the value is about to take, so the size has to be read before
  // the push_back.
  index_.insert(hash, static_cast<std::uint32_t>(values_.size()));
  values_.push_back(value);
}

void GroupDistinctValues::insert_text(std::string_view text) {
  const std::uint64_t hash = text_value_hash(text);
  const auto same = [&](std::uint32_t i) {
    // Different kinds can share a hash, so the kind is checked before the stored value is read as
    // a string.
    return values_[i].kind() == ValueKind::String && values_[i].as_string() == text;
  };
  if (index_.find(hash, same)) return;
  index_.insert(hash, static_cast<std::uint32_t>(values_.size()));
  values_.push_back(Value::string(text));
}

void GroupDistinctValues::merge(GroupDistinctValues&& other) {
  // Inserting one by one drops values already held and appends new ones in the other set's order:
  // 1, 2 merged with 2, 3 gives 1, 2, 3.
  for (const Value& value : other.values_) insert(value);
}

GroupPartials new_group_partials(const std::vector<PartialKind>& kinds) {
  GroupPartials p;
  p.slots.resize(kinds.size());
  return p;
}

// Takes a text that may be borrowed from the graph and copies it into a Value where it has to be
// kept or compared. A counted text is not copied at all, and a distinct one is copied when it is
// new.
void accumulate_partial_text(std::span<PartialSlot> partials, std::size_t slot, PartialKind kind,
                             std::string_view text) {
  switch (kind) {
    case PartialKind::CountRows:
    case PartialKind::Count:
      ++partials[slot].count;
      return;
    case PartialKind::CountDistinct:
    case PartialKind::CollectDistinct:
      group_partials_detail::distinct_values(partials[slot]).insert_text(text);
      return;
    case PartialKind::Collect:
      group_partials_detail::collected_items(partials[slot]).push_back(Value::string(text));
      return;
    case PartialKind::Sum:
    case PartialKind::Avg:
    case PartialKind::Other:
      return;  // a text is no number
    case PartialKind::Min:
    case PartialKind::Max:
      // Min and max compare whole values, so they leave the switch and go through the general
      // accumulator with a Value built from the text.
      break;
  }
  accumulate_partial(partials, slot, kind, Value::string(text));
}

void merge_group_partials(std::span<PartialSlot> global, std::span<PartialSlot> chunk,
                          std::span<const PartialKind> kinds) {
  using group_partials_detail::offer_max;
  using group_partials_detail::offer_min;
  // All three spans are read at the same index, so chunk and kinds must be at least as long as
  // global. Fields that a kind does not use are merged as well, which leaves them at their initial
  // state.
  for (std::size_t i = 0; i < global.size(); ++i) {
    PartialSlot& g = global[i];
    PartialSlot& c = chunk[i];
    g.count += c.count;
    g.numeric_count += c.numeric_count;
    g.float_sum += c.float_sum;
    g.all_integer = g.all_integer && c.all_integer;
    g.exact_sum.add(c.exact_sum);
    // The kind is needed here because min and max share the held field, and nothing in the slot
    // tells which of the two it holds.
    if (c.held) {
      if (kinds[i] == PartialKind::Min) offer_min(g.held, *c.held);
      if (kinds[i] == PartialKind::Max) offer_max(g.held, *c.held);
    }
    if (c.distinct) group_partials_detail::distinct_values(g).merge(std::move(*c.distinct));
    if (c.items) {
      std::vector<Value>& into = group_partials_detail::collected_items(g);
      // The first non-empty chunk list is taken over whole; later ones are moved in behind it, so
      // the order of the merge calls is the order of the final list.
      if (into.empty()) {
        into = std::move(*c.items);
      } else {
        into.insert(into.end(), std::make_move_iterator(c.items->begin()),
                    std::make_move_iterator(c.items->end()));
      }
    }
  }
}

Result<Value, EngineError> finalize_aggregate(std::span<const PartialSlot> p, std::size_t slot,
                                              PartialKind kind) {
  if (slot >= p.size()) {
    return std::unexpected(
        EngineError::execution("invariant: aggregate slot beyond the group's partial record"));
  }
  const PartialSlot& s = p[slot];
  switch (kind) {
    case PartialKind::CountRows:
    case PartialKind::Count:
      return Value::int64(static_cast<std::int64_t>(s.count));
    case PartialKind::CountDistinct:
      return Value::int64(s.distinct ? static_cast<std::int64_t>(s.distinct->size()) : 0);
    case PartialKind::Sum:
      // A sum without numbers is the integer 0, while an average without numbers is null, which
      // also avoids a division by zero.
      if (s.numeric_count == 0) return Value::int64(0);
      if (s.all_integer) {
        // The exact total is turned into a 64-bit integer only at the end, and a failure of that
        // step becomes the aggregate's error. The double is not used as a substitute.
        TARNEL_TRY(const std::int64_t total, s.exact_sum.result());
        return Value::int64(total);
      }
      return Value::float64(s.float_sum);
    case PartialKind::Avg:
      if (s.numeric_count == 0) return Value::null();
      // The average divides the double sum even when every input was an integer, so 1 and 2 give
      // 1.5 and the result is a float in each case.
      return Value::float64(s.float_sum / static_cast<double>(s.numeric_count));
    case PartialKind::Min:
    case PartialKind::Max:
      return s.held ? *s.held : Value::null();
    case PartialKind::Collect:
      // The list is copied because the slots are read-only here; a group that collected nothing
      // gives an empty list, not null.
      return Value::list(s.items ? *s.items : std::vector<Value>{});
    case PartialKind::CollectDistinct:
      return Value::list(s.distinct ? s.distinct->values() : std::vector<Value>{});
    case PartialKind::Other:
      break;
  }
  return Value::null();
}

}  // namespace tarnel::engine::cypher
