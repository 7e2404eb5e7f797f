#pragma once
// Hashing and equality of a row of values used as one key (group keys, distinct rows): equal keys
// are equal under `value_eq` element by element, so 1 and 1.0 stay apart and NaNs meet.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine::cypher {

struct ValueKeyHash {
  std::size_t operator()(const std::vector<Value>& key) const {
    FxHasher hasher;
    for (const Value& v : key) hash_value(v, hasher);
    return static_cast<std::size_t>(hasher.finish());
  }
};

struct ValueKeyEq {
  bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Value& x, const Value& y) { return value_eq(x, y); });
  }
};

}  // namespace tarnel::engine::cypher
