#pragma once
// `MembershipSet`: the pre-built right-hand side of an IN test against a list of constants. Short
// lists are scanned; from 9 values on an index answers scalar and string lookups in constant time
// and leaves only the other values to a scan. Built by the membership-set builder of the
// evaluator; the syntax tree only holds, copies and renders it.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/box.h"

namespace tarnel::engine::cypher {

// The kinds of values an index stores as scalar keys.
enum class ScalarKeyKind : std::uint8_t { Int64, Float64, Boolean, Timestamp };

// A scalar value as a hash key: its kind and 64 bits of payload (the integer, the float's bits
// after canonicalising NaN and negative zero, 0 or 1, or a timestamp packed by the builder).
struct ScalarKey {
  ScalarKeyKind kind = ScalarKeyKind::Int64;
  std::uint64_t bits = 0;
  friend constexpr auto operator<=>(const ScalarKey&, const ScalarKey&) = default;
};

struct ScalarKeyHash {
  std::size_t operator()(const ScalarKey& key) const noexcept {
    std::uint64_t h = key.bits * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(key.kind) + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

struct MembershipIndex {
  std::unordered_set<ScalarKey, ScalarKeyHash> scalars;
  std::unordered_set<std::string> strings;
  std::vector<Value> residual;  // compared one by one
};

struct MembershipSet {
  std::vector<Value> values;  // list order
  bool has_null = false;
  std::optional<Box<MembershipIndex>> index;  // present from 9 values on
};

// The size from which the builder adds an index.
inline constexpr std::size_t kMembershipIndexThreshold = 9;

}  // namespace tarnel::engine::cypher
