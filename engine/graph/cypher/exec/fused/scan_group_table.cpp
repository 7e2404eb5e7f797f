/*
 * Resolves a row's keys to a group number, keeps that group's aggregate state, folds chunk tables
 * together and hands out results. A lookup first asks for a dense cell; only a key without one
 * goes through the hash index. A miss on either path opens a group, after which its keys are
 * appended and its number is recorded in that same cell or index, so the flat arrays stay in step.
 * Results are read once all rows and chunks are in.
 */
#include "engine/graph/cypher/exec/fused/scan_group_table.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine::cypher {
namespace {

// Marks a dense cell whose key value has no group yet, so no real group may ever carry this
// number.
constexpr std::uint32_t kNoDenseGroup = UINT32_MAX;

// Settles whether a group found under a hash really has these keys, since different keys can share
// a hash. The keys are compared in order and the first difference ends it.
bool group_keys_match(std::span<const ScanKeyRef> refs, std::span<const Value> keys) {
  for (std::size_t k = 0; k < refs.size(); ++k) {
    const ScanKeyRef& ref = refs[k];
    // Two Int64s are equal exactly when their integers are (`value_eq`); the common integer key
    // is compared here without the general comparison's call.
    if (ref.is_integer) {
      if (keys[k].kind() != ValueKind::Int64 || keys[k].as_int64() != ref.integer) return false;
    } else if (!ref.is_text && ref.value->kind() == ValueKind::Int64) {
      if (keys[k].kind() != ValueKind::Int64 || keys[k].as_int64() != ref.value->as_int64()) {
        return false;
      }
    } else if (!scan_key_equals(ref, keys[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<IntKeyRange> dense_key_range(const scan_eval::ScanExpr& key, std::size_t candidates) {
  const auto* infix = std::get_if<scan_eval::ScanExpr::Infix>(&key.kind);
  // Only the outermost operation counts, and its left side is not examined: a dividend that yields
  // something other than an Int64 is caught later, when its key gets no dense cell.
  if (infix == nullptr || infix->op != scan_eval::ScanInfixOp::Modulo) return std::nullopt;
  const auto* literal = std::get_if<scan_eval::ScanExpr::Literal>(&infix->right->kind);
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t divisor = literal->value.as_int64();
  // A remainder takes the dividend's sign and is smaller than the divisor in magnitude.
  if (divisor == 0 || divisor < -static_cast<std::int64_t>(kDenseKeyRangeLimit) ||
      divisor > static_cast<std::int64_t>(kDenseKeyRangeLimit)) {
    return std::nullopt;
  }
  // The limits above come first, so the negation cannot overflow. A divisor of 6000 or -6000 gives
  // a bound of 5999.
  const std::int64_t bound = (divisor < 0 ? -divisor : divisor) - 1;
  // Both signs need room, so 6000 takes 11999 cells and is accepted from 2984 candidates on (4 *
  // 2984 + 64 = 12000). The largest divisor to pass the fixed limit is 65536, with 131071 cells.
  const auto width = static_cast<std::uint64_t>(2 * bound + 1);
  // An array much wider than the nodes scanned would cost more to clear than it saves.
  if (width > kDenseKeyRangeLimit || width > 4 * std::uint64_t{candidates} + 64) {
    return std::nullopt;
  }
  return IntKeyRange{-bound, bound};
}

ScanGroupTable::ScanGroupTable(std::size_t key_count, std::span<const PartialKind> kinds,
                               std::optional<IntKeyRange> dense)
    : key_count_(key_count), kinds_(kinds.begin(), kinds.end()), dense_(dense) {
  // `all_of` is true for an empty list, so the first test keeps a table without aggregates from
  // counting rows.
  counts_only_ = !kinds_.empty() && std::all_of(kinds_.begin(), kinds_.end(), [](PartialKind kind) {
    return kind == PartialKind::CountRows;
  });
  // A cell stands for one integer, so a tuple of several keys cannot be placed in the array.
  if (key_count_ != 1) dense_.reset();
  if (dense_) {
    dense_groups_.assign(static_cast<std::size_t>(dense_->highest - dense_->lowest) + 1,
                         kNoDenseGroup);
  }
}

// A null result sends the key to the hash index. The same value gets the same answer each time, so
// a key is never recorded in both places.
std::uint32_t* ScanGroupTable::dense_cell(const ScanKeyRef& key) {
  if (!dense_ || key.is_text) return nullptr;
  if (key.is_integer) return dense_cell(key.integer);
  return key.value->kind() == ValueKind::Int64 ? dense_cell(key.value->as_int64()) : nullptr;
}

// The range test precedes the subtraction, so the index is never negative: with a lowest of -5999,
// key -5999 is cell 0 and key 0 is cell 5999. The pointer stays good while groups are added, as
// the array is sized only in the constructor.
std::uint32_t* ScanGroupTable::dense_cell(std::int64_t key) {
  if (key < dense_->lowest || key > dense_->highest) return nullptr;
  return &dense_groups_[static_cast<std::size_t>(key - dense_->lowest)];
}

// Opens only the first node and the zero count or fresh slots. The caller must append the keys
// before the next group is opened, or the stride of `keys_` breaks.
std::uint32_t ScanGroupTable::append_group(std::uint32_t node) {
  const auto group = static_cast<std::uint32_t>(first_nodes_.size());
  first_nodes_.push_back(node);
  if (counts_only_) {
    row_counts_.push_back(0);
  } else {
    slots_.resize(slots_.size() + kinds_.size());
  }
  return group;
}

Result<Value, EngineError> ScanGroupTable::finish(std::size_t group, std::size_t aggregate) const {
  if (counts_only_) return Value::int64(static_cast<std::int64_t>(row_counts_[group]));
  return finalize_aggregate({slots_.data() + group * kinds_.size(), kinds_.size()}, aggregate,
                            kinds_[aggregate]);
}

Result<Value, EngineError> ScanGroupTable::take(std::size_t group, std::size_t aggregate) {
  // With `counts_only_` there are no slots to index, so that case must go to `finish`.
  if (!counts_only_ && aggregate < kinds_.size()) {
    PartialSlot& slot = slots_[group * kinds_.size() + aggregate];
    if (kinds_[aggregate] == PartialKind::Collect) {
      // A slot that never got a list gives an empty one. Because the slot is reset afterwards, a
      // second take of the same aggregate would also give an empty list.
      std::vector<Value> items = slot.items ? std::move(*slot.items) : std::vector<Value>{};
      slot.items.reset();
      return Value::list(std::move(items));
    }
  }
  return finish(group, aggregate);
}

std::uint32_t ScanGroupTable::group_of(std::span<const ScanKeyRef> keys, std::uint64_t hash,
                                       std::uint32_t node) {
  std::uint32_t* cell = key_count_ == 1 ? dense_cell(keys[0]) : nullptr;
  if (cell != nullptr) {
    if (*cell != kNoDenseGroup) return *cell;
  } else if (const auto found = index_.find(
                 hash, [&](std::uint32_t g) { return group_keys_match(keys, this->keys(g)); })) {
    return *found;
  }
  const std::uint32_t group = append_group(node);
  // The references become Values only for a new group; a row of a known group has returned by now.
  for (const ScanKeyRef& key : keys) keys_.push_back(scan_key_value(key));
  if (cell != nullptr) {
    *cell = group;
  } else {
    index_.insert(hash, group);
  }
  return group;
}

// Chunks must be merged in scan order for the first nodes and group numbers to match one whole
// scan. If this table holds A and B and the chunk holds C and A, C becomes group 2 and the chunk's
// A folds into group 0. Both tables need the same key count and kinds.
void ScanGroupTable::merge(ScanGroupTable&& chunk) {
  std::vector<ScanKeyRef> refs(key_count_);
  for (std::size_t g = 0; g < chunk.size(); ++g) {
    const std::span<Value> keys = chunk.keys(g);
    ScanKeyRef first;
    first.value = keys.data();
    std::uint32_t* cell = key_count_ == 1 ? dense_cell(first) : nullptr;
    std::uint64_t hash = 0;
    std::optional<std::uint32_t> found;
    if (cell != nullptr) {
      if (*cell != kNoDenseGroup) found = *cell;
    } else {
      for (std::size_t k = 0; k < key_count_; ++k) {
        refs[k] = ScanKeyRef{&keys[k], {}, false};
        // This must build the hash just as the callers of `group_of` do; otherwise a group present
        // in both tables would be missed here and appended twice.
        hash = combine_key_hashes(hash, value_hash(keys[k]), k == 0);
      }
      found = index_.find(
          hash, [&](std::uint32_t known) { return group_keys_match(refs, this->keys(known)); });
    }
    const std::uint32_t group = found ? *found : append_group(chunk.first_node(g));
    if (counts_only_) {
      // A new group's count starts at zero, so the addition serves new and known groups alike.
      row_counts_[group] += chunk.row_counts_[g];
    } else if (found) {
      merge_group_partials(partials(group), chunk.partials(g), kinds_);
    } else {
      // Moved whole, as a float sum of -0.0 added to a fresh 0.0 would lose its sign.
      std::ranges::move(chunk.partials(g), partials(group).begin());
    }
    if (found) continue;
    // Moving waits until here because `refs` points into these keys during the lookup. A known
    // group keeps its own keys.
    for (Value& key : keys) keys_.push_back(std::move(key));
    if (cell != nullptr) {
      *cell = group;
    } else {
      index_.insert(hash, group);
    }
  }
}

}  // namespace tarnel::engine::cypher
