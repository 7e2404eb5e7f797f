#pragma once
// How many values a list that is about to be built holds, for the collection safety limit of the
// operators and expressions that build lists.
//
// A list is copied element by element, nested lists included, so a list that takes in a list
// twice (l + l, [l, l], [x IN [1, 2] | l]) doubles with every step of a reduce: within thirty
// steps it needs more memory than the machine has, and the failed allocation would end the
// process. The builders count the values of their result, nested lists counted through, and
// refuse a result above 256 MiB of 32-byte values. Maps are shared handles, not copies, yet a map
// that holds one map twice is expanded in full by every walk over it (its text form, equality,
// ordering, hashing, an answer's JSON): reduce(m = {}, x IN range(1, 40) | {a: m, b: m}) is 41
// maps whose text form has 2^40 leaves. So a map counts what it would expand to, read from the
// map in one step (`PropMap::expanded_values`), and the map builders refuse as the list builders
// do. Counting walks the lists once, as copying them does, and the builders that add element by
// element stop at the element that passes the limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/values/collection_limit.h"

namespace tarnel::engine::cypher {

// 256 MiB of 32-byte values.
inline constexpr std::uint64_t kListValueLimit = kCollectionSafetyBytes / kValueBytes;

// The values the elements of a list hold: one for each element, and for an element that is a list
// or a map the values it holds in turn (a map as expanded). Saturates.
[[nodiscard]] std::uint64_t list_elements_footprint(const std::vector<Value>& items);

// The values `v` adds as one element of a list or a map: 1, and the values it holds when it is a
// list or a map.
[[nodiscard]] std::uint64_t list_item_footprint(const Value& v);

// "{what} would materialize {} items ({} bytes), exceeding the 256 MiB collection safety limit"
// when `values` passes the limit; none otherwise.
[[nodiscard]] std::optional<std::string> list_footprint_refusal(std::string_view what,
                                                                std::uint64_t values);

}  // namespace tarnel::engine::cypher
