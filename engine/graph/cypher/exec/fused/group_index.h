#pragma once
// The key index of a fused operator's group table: group numbers found by their key's hash, the
// keys themselves staying in the caller's groups. A probe compares only against groups of the
// same hash, through the caller's equality, so a key is stored once and may be probed with values
// borrowed from the graph.
//
// Open addressing with linear probing over a power-of-two table kept at most half full, a key
// starting at its hash's Fibonacci-mixed high bits; group numbers are below 2^32 - 1.
//
// Not thread-safe: an index belongs to one table of one worker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarnel::engine::cypher {

class FusedGroupIndex {
 public:
  // The group whose key `same_key(group)` accepts among those filed under `hash`.
  template <class SameKey>
  [[nodiscard]] std::optional<std::uint32_t> find(std::uint64_t hash, SameKey&& same_key) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(hash);; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.group == kEmpty) return std::nullopt;
      if (slot.hash == hash && same_key(slot.group)) return slot.group;
    }
  }

  // Files `group` under `hash`. Requires: no group of an equal key is filed.
  void insert(std::uint64_t hash, std::uint32_t group) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    place(Slot{hash, group});
    ++size_;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t group = kEmpty;
  };

  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = home(slot.hash);
    while (slots_[at].group != kEmpty) at = (at + 1) & mask;
    slots_[at] = slot;
  }

  // The slot a hash starts probing at: its mixed high bits, as the hashes' low bits may be weak.
  [[nodiscard]] std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots_.size()));
    for (const Slot& slot : old) {
      if (slot.group != kEmpty) place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

}  // namespace tarnel::engine::cypher
