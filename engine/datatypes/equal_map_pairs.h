#pragma once
// The pairs of large maps that one comparison of two values has already walked to the end and
// found equal, so that a map repeated inside both values (reduce(m = {}, x IN range(1, 20) |
// {a: m, b: m}), built once for each side) is walked once per distinct pair, not once per
// repetition: without it such a comparison expands both values to their 2^20 leaves.
//
// Used by a walk in step over two values (value_compare.cpp): `enter` when both walkers have just
// entered a map, `close` after both have left one. Maps below 64 values (as expanded) are never
// recorded, so small values pay one size test per map.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

class EqualMapPairs {
 public:
  // Whether the walks may skip the two maps just entered (`depth`: the walkers' depth before
  // entering them); otherwise the pair is tracked until `close` at that depth.
  [[nodiscard]] bool enter(const PropMap& a, const PropMap& b, std::size_t depth) {
    if (a.expanded_values() < kTrackedValues || a.expanded_values() != b.expanded_values()) {
      return false;
    }
    const Pair pair{a.rep(), b.rep()};
    if (equal_.contains(pair)) return true;
    open_.push_back(Open{pair, depth});
    return false;
  }

  // Both walkers have closed a map and are back at `depth`: the tracked pair entered at that
  // depth, if any, was equal all through.
  void close(std::size_t depth) {
    if (open_.empty() || open_.back().depth != depth) return;
    equal_.insert(open_.back().pair);
    open_.pop_back();
  }

 private:
  static constexpr std::uint64_t kTrackedValues = 64;
  using Pair = std::pair<const PropMapRep*, const PropMapRep*>;
  struct PairHash {
    std::size_t operator()(const Pair& p) const noexcept {
      const auto a = reinterpret_cast<std::uintptr_t>(p.first);
      const auto b = reinterpret_cast<std::uintptr_t>(p.second);
      return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ULL ^ (b + (a << 6) + (a >> 2)));
    }
  };
  struct Open {
    Pair pair;
    std::size_t depth;
  };

  std::vector<Open> open_;
  std::unordered_set<Pair, PairHash> equal_;
};

}  // namespace tarnel::engine
