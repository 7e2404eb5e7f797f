/*
 * Compares key lists and sorts positions by them. Flags are derived once per key, the comparison
 * walks the lists under those flags until one key decides, and the sort calls it on positions,
 * leaving the key lists unmoved.
 */
#include "engine/graph/cypher/exec/projection/order_by_keys.h"

#include <algorithm>
#include <numeric>

#include "engine/datatypes/value_compare.h"

namespace tarnel::engine::cypher {

namespace {

// Comparing 0 with the ordering swaps less and greater and leaves equal alone.
std::strong_ordering reverse(std::strong_ordering o) { return 0 <=> o; }

// The direct paths give the same answers as the total order for these pairs of kinds.
std::strong_ordering key_cmp(const Value& a, const Value& b) {
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case ValueKind::Int64:
        return a.as_int64() <=> b.as_int64();
      case ValueKind::String:
        return a.as_string() <=> b.as_string();
      default:
        break;
    }
  }
  return value_total_cmp(a, b);
}

}  // namespace

SortKeyFlags sort_key_flags(const OrderItem& item) {
  bool nulls_last = item.nulls ? *item.nulls == NullsOrder::Last : item.ascending;
  return SortKeyFlags{item.ascending, nulls_last};
}

std::vector<SortKeyFlags> sort_key_flags(std::span<const OrderItem> items) {
  std::vector<SortKeyFlags> flags;
  flags.reserve(items.size());
  for (const OrderItem& item : items) flags.push_back(sort_key_flags(item));
  return flags;
}

std::vector<SortKeyFlags> sort_key_flags(std::span<const FusedSortKey> keys) {
  std::vector<SortKeyFlags> flags;
  flags.reserve(keys.size());
  for (const FusedSortKey& key : keys) {
    // Null placement comes from the key alone here; unlike for an `OrderItem`, the direction
    // supplies no default.
    flags.push_back(SortKeyFlags{key.ascending, key.nulls == NullsOrder::Last});
  }
  return flags;
}

std::strong_ordering order_by_keys_cmp(std::span<const Value> a, std::span<const Value> b,
                                       std::span<const SortKeyFlags> flags) {
  static const Value kNull;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const Value& x = i < a.size() ? a[i] : kNull;
    const Value& y = i < b.size() ? b[i] : kNull;
    bool xn = x.is_null(), yn = y.is_null();
    if (xn && yn) continue;
    if (xn || yn) {
      // With nulls last, a null x is the greater side and a non-null x the lesser; with nulls
      // first both flip. The direction is not consulted, so descending order does not reverse
      // this.
      bool x_greater = xn == flags[i].nulls_last;
      return x_greater ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    std::strong_ordering c = key_cmp(x, y);
    // The first unequal key decides. Under ascending then descending flags, (1, 2) against (1, 5)
    // ties on 1, then less is reversed to greater, so (1, 5) comes first.
    if (c != 0) return flags[i].ascending ? c : reverse(c);
  }
  return std::strong_ordering::equal;
}

std::vector<std::size_t> stable_order_by_keys(std::span<const std::vector<Value>> keys,
                                              std::span<const SortKeyFlags> flags) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (order.size() < 2) return order;
  auto less = [&](std::size_t x, std::size_t y) {
    // Must be strict: answering true for equal keys would break the stability of both sorts.
    return order_by_keys_cmp(keys[x], keys[y], flags) < 0;
  };
  if (order.size() <= 20) {
    for (std::size_t i = 1; i < order.size(); ++i) {
      std::size_t v = order[i], j = i;
      // Stops at an equal key, so later duplicates stay behind earlier ones. Ascending keys 2, 1,
      // 1 go from positions 0, 1, 2 to 1, 0, 2 and then to 1, 2, 0.
      while (j > 0 && less(v, order[j - 1])) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = v;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), less);
  }
  return order;
}

}  // namespace tarnel::engine::cypher
