#pragma once
// The comparison every ORDER BY of the executor shares: rows are compared by their key lists (one
// value per ORDER BY item), item by item, under per-item flags that say the direction and where
// Null goes. Null placement is its own rule, independent of the direction: without a NULLS clause
// Null comes last in ascending and first in descending order; with one, the clause wins. Other
// values compare by the total value order (`value_total_cmp`), reversed for a descending item.
//
// Pure functions; any thread may call them.

#include <compare>
#include <span>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct SortKeyFlags {
  bool ascending = true;
  bool nulls_last = true;
};

// The flags of an ORDER BY item: its own placement when written, else nulls last exactly when
// ascending.
[[nodiscard]] SortKeyFlags sort_key_flags(const OrderItem& item);
[[nodiscard]] std::vector<SortKeyFlags> sort_key_flags(std::span<const OrderItem> items);
[[nodiscard]] std::vector<SortKeyFlags> sort_key_flags(std::span<const FusedSortKey> keys);

// Compares as many keys as there are flags; a list shorter than the flags counts as Null there.
[[nodiscard]] std::strong_ordering order_by_keys_cmp(std::span<const Value> a,
                                                     std::span<const Value> b,
                                                     std::span<const SortKeyFlags> flags);

// A stable ordering of the positions 0..n-1 of `keys` (one key list each) by `order_by_keys_cmp`:
// equal keys keep their input order. Insertion sort up to 20 lists, merge sort beyond.
[[nodiscard]] std::vector<std::size_t> stable_order_by_keys(
    std::span<const std::vector<Value>> keys, std::span<const SortKeyFlags> flags);

}  // namespace tarnel::engine::cypher
