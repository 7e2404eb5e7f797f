#pragma once
// `TopKSelector`: keeps the best k of a stream of candidates in a bounded max-heap, the worst
// entry held at the root, so that a new candidate is compared with one entry to learn whether it
// enters. "Best" is the ORDER BY order of the candidates' key lists (`order_by_keys_cmp`), ties
// going to the earlier arrival: a later candidate whose keys equal a kept entry's never displaces
// it. A numeric first key is cached per entry as a signed float (`prefix`), which settles most
// comparisons of two different numbers without the full key comparison; it never decides
// differently from it, and equal or non-numeric prefixes fall through to the keys.
//
// Memory stays bounded by k entries (room for min(k, 1,024) reserved up front). Keys are copied
// only for candidates that enter. `sort_keyed_rows` consumes the selector and returns the kept
// (keys, payload) pairs best first.
//
// Not thread-safe: one selector belongs to one scan.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/projection/order_by_keys.h"

namespace tarnel::engine::cypher {

template <class Payload>
struct TopKEntry {
  std::vector<Value> keys;
  std::uint64_t seq = 0;
  double prefix = 0.0;
  Payload payload{};
};

template <class Payload>
struct KeyedRow {
  std::vector<Value> keys;
  Payload payload;
};

// NaN, or `direction` times the first key when that key is a number.
[[nodiscard]] inline double top_k_prefix(std::span<const Value> keys, double direction) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (keys.empty()) return kNaN;
  const Value& v = keys.front();
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return direction * static_cast<double>(v.as_unique_id());
    case ValueKind::Int64:
      return direction * static_cast<double>(v.as_int64());
    case ValueKind::Float64:
      return direction * v.as_float64();
    default:
      return kNaN;
  }
}

template <class Payload>
class TopKSelector {
 public:
  TopKSelector(std::vector<SortKeyFlags> flags, std::uint64_t k) : flags_(std::move(flags)), k_(k) {
    direction_ = flags_.empty() ? std::numeric_limits<double>::quiet_NaN()
                                : (flags_.front().ascending ? 1.0 : -1.0);
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(k_, 1024)));
  }

  [[nodiscard]] std::uint64_t k() const { return k_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] std::span<const SortKeyFlags> flags() const { return flags_; }
  // The keys of the worst kept entry once k entries are kept (a candidate must beat them to
  // enter); none before.
  [[nodiscard]] const std::vector<Value>* full_worst_keys() const {
    return k_ > 0 && entries_.size() >= k_ ? &entries_.front().keys : nullptr;
  }

  // The payload of the worst kept entry once k entries are kept (the one the next admitted
  // candidate replaces); none before.
  [[nodiscard]] const Payload* full_worst_payload() const {
    return k_ > 0 && entries_.size() >= k_ ? &entries_.front().payload : nullptr;
  }

  // Whether `push` would keep a candidate with these keys and `seq` now; lets a caller make the
  // payload only for a candidate that enters.
  [[nodiscard]] bool admits(std::span<const Value> keys, std::uint64_t seq) const {
    if (k_ == 0) return false;
    if (entries_.size() < k_) return true;
    return entry_cmp(top_k_prefix(keys, direction_), keys, seq, entries_.front()) < 0;
  }

  // Offers one candidate; `seq` must grow with every call.
  void push(std::span<const Value> keys, std::uint64_t seq, Payload payload) {
    if (k_ == 0) return;
    double prefix = top_k_prefix(keys, direction_);
    if (entries_.size() < k_) {
      entries_.push_back(TopKEntry<Payload>{std::vector<Value>(keys.begin(), keys.end()), seq,
                                            prefix, std::move(payload)});
      sift_up(entries_.size() - 1);
      return;
    }
    if (entry_cmp(prefix, keys, seq, entries_.front()) >= 0) return;
    TopKEntry<Payload>& root = entries_.front();
    root.keys.assign(keys.begin(), keys.end());
    root.seq = seq;
    root.prefix = prefix;
    root.payload = std::move(payload);
    sift_down();
  }

  // The kept entries, best first; the selector is left empty.
  [[nodiscard]] std::vector<KeyedRow<Payload>> take_sorted() && {
    auto less = [&](const TopKEntry<Payload>& e, const TopKEntry<Payload>& f) {
      auto c = order_by_keys_cmp(e.keys, f.keys, flags_);
      return c != 0 ? c < 0 : e.seq < f.seq;
    };
    if (entries_.size() <= 20) {
      for (std::size_t i = 1; i < entries_.size(); ++i) {
        for (std::size_t j = i; j > 0 && less(entries_[j], entries_[j - 1]); --j) {
          std::swap(entries_[j], entries_[j - 1]);
        }
      }
    } else {
      std::stable_sort(entries_.begin(), entries_.end(), less);
    }
    std::vector<KeyedRow<Payload>> out;
    out.reserve(entries_.size());
    for (TopKEntry<Payload>& e : entries_) {
      out.push_back(KeyedRow<Payload>{std::move(e.keys), std::move(e.payload)});
    }
    entries_.clear();
    return out;
  }

 private:
  std::strong_ordering entry_cmp(double prefix, std::span<const Value> keys, std::uint64_t seq,
                                 const TopKEntry<Payload>& f) const {
    if (!std::isnan(prefix) && !std::isnan(f.prefix) && prefix != f.prefix) {
      return prefix < f.prefix ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    auto c = order_by_keys_cmp(keys, f.keys, flags_);
    return c != 0 ? c : seq <=> f.seq;
  }
  std::strong_ordering entry_cmp(const TopKEntry<Payload>& e, const TopKEntry<Payload>& f) const {
    return entry_cmp(e.prefix, e.keys, e.seq, f);
  }

  void sift_up(std::size_t i) {
    while (i > 0) {
      std::size_t parent = (i - 1) / 2;
      if (entry_cmp(entries_[i], entries_[parent]) <= 0) return;
      std::swap(entries_[i], entries_[parent]);
      i = parent;
    }
  }

  void sift_down() {
    std::size_t i = 0, n = entries_.size();
    for (;;) {
      std::size_t greatest = i;
      for (std::size_t child : {2 * i + 1, 2 * i + 2}) {
        if (child < n && entry_cmp(entries_[child], entries_[greatest]) > 0) greatest = child;
      }
      if (greatest == i) return;
      std::swap(entries_[i], entries_[greatest]);
      i = greatest;
    }
  }

  std::vector<SortKeyFlags> flags_;
  std::vector<TopKEntry<Payload>> entries_;
  std::uint64_t k_;
  double direction_;
};

// Offers one candidate to the selector.
template <class Payload>
void top_k_heap_push(TopKSelector<Payload>& selector, std::span<const Value> keys,
                     std::uint64_t seq, Payload payload) {
  selector.push(keys, seq, std::move(payload));
}

// The kept (keys, payload) pairs best first: keys by `order_by_keys_cmp`, ties by arrival.
template <class Payload>
[[nodiscard]] std::vector<KeyedRow<Payload>> sort_keyed_rows(TopKSelector<Payload> selector) {
  return std::move(selector).take_sorted();
}

}  // namespace tarnel::engine::cypher
