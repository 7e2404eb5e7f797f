#pragma once
// An edge's properties in stored order, behind one pointer.
//
// The pairs sit in one allocation; an edge without properties allocates nothing. A list of up to
// seven pairs keeps its count in the low bits of the block's address, which the pairs' alignment
// leaves zero, so its block holds only the pairs: a one-pair block fits the allocator's 48-byte
// class, where a count in front would take 64. A longer list's block starts with its count. An
// edge slot holds this word and the connection type, so it stays 16 bytes where a vector would
// make it 32. The list is written whole (from a `PropertyList`) and read as a range of pairs; it
// is not edited in place.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

using PropertyList = std::vector<std::pair<InternedKey, Value>>;

class EdgeProperties {
 public:
  using value_type = std::pair<InternedKey, Value>;
  using const_iterator = const value_type*;

  EdgeProperties() = default;
  // Takes the pairs of `list`, in its order.
  EdgeProperties(PropertyList list) { adopt(list); }  // NOLINT(google-explicit-constructor)
  EdgeProperties(const EdgeProperties& other) {
    const std::size_t count = other.size();
    if (count == 0) return;
    const std::uintptr_t word = allocate(count);
    value_type* pairs = pairs_of(word);
    std::size_t made = 0;
    try {
      for (; made < count; ++made) new (pairs + made) value_type(other.begin()[made]);
    } catch (...) {
      release(word, made);
      throw;
    }
    word_ = word;
  }
  EdgeProperties(EdgeProperties&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
  EdgeProperties& operator=(const EdgeProperties& other) {
    if (this != &other) *this = EdgeProperties(other);
    return *this;
  }
  EdgeProperties& operator=(EdgeProperties&& other) noexcept {
    if (this != &other) {
      clear();
      word_ = std::exchange(other.word_, 0);
    }
    return *this;
  }
  ~EdgeProperties() { clear(); }

  // Moves the pairs out of `list` into a new list and empties `list`, keeping its capacity for
  // the next edge.
  [[nodiscard]] static EdgeProperties take(PropertyList& list) {
    EdgeProperties out;
    out.adopt(list);
    return out;
  }

  [[nodiscard]] std::size_t size() const { return count_of(word_); }
  [[nodiscard]] bool empty() const { return word_ == 0; }
  [[nodiscard]] const_iterator begin() const { return word_ != 0 ? pairs_of(word_) : nullptr; }
  [[nodiscard]] const_iterator end() const { return begin() + size(); }
  [[nodiscard]] const value_type& operator[](std::size_t i) const { return begin()[i]; }

  // A copy of the pairs as a list.
  [[nodiscard]] PropertyList to_list() const { return PropertyList(begin(), end()); }

 private:
  // A list of up to kShortCount pairs has its count in the low bits of its block's address.
  static constexpr std::uintptr_t kCountMask = 7;
  static constexpr std::size_t kShortCount = kCountMask;
  struct Header {
    std::size_t size;
  };
  // A block holds pairs, so its address is aligned for them, which leaves the mask's bits zero.
  static_assert(alignof(value_type) > kCountMask);
  static_assert(alignof(value_type) <= alignof(Header) &&
                sizeof(Header) % alignof(value_type) == 0);
  static_assert(std::is_trivially_destructible_v<Header>);
  static_assert(std::is_nothrow_move_constructible_v<value_type>);

  // A block for `count` pairs (count > 0), their room left unmade; returns its word.
  static std::uintptr_t allocate(std::size_t count) {
    if (count <= kShortCount) {
      return reinterpret_cast<std::uintptr_t>(::operator new(count * sizeof(value_type))) | count;
    }
    void* block = ::operator new(sizeof(Header) + count * sizeof(value_type));
    new (block) Header{count};
    return reinterpret_cast<std::uintptr_t>(block);
  }
  static void* block_of(std::uintptr_t word) { return reinterpret_cast<void*>(word & ~kCountMask); }
  static std::size_t count_of(std::uintptr_t word) {
    if (word == 0) return 0;
    const std::size_t short_count = word & kCountMask;
    return short_count != 0 ? short_count
                            : std::launder(static_cast<Header*>(block_of(word)))->size;
  }
  static value_type* pairs_of(std::uintptr_t word) {
    auto* block = static_cast<std::byte*>(block_of(word));
    if ((word & kCountMask) == 0) block += sizeof(Header);
    return std::launder(reinterpret_cast<value_type*>(block));
  }
  // Destroys the first `made` pairs and frees the block.
  static void release(std::uintptr_t word, std::size_t made) {
    value_type* pairs = pairs_of(word);
    for (std::size_t i = 0; i < made; ++i) pairs[i].~value_type();
    ::operator delete(block_of(word));
  }
  void clear() {
    if (word_ != 0) {
      const std::uintptr_t word = std::exchange(word_, 0);
      release(word, count_of(word));
    }
  }
  // Moves the pairs out of `list` (a move of a key and a value does not throw) and empties it.
  void adopt(PropertyList& list) {
    if (!list.empty()) {
      const std::uintptr_t word = allocate(list.size());
      value_type* pairs = pairs_of(word);
      for (std::size_t i = 0; i < list.size(); ++i) new (pairs + i) value_type(std::move(list[i]));
      word_ = word;
    }
    list.clear();
  }

  std::uintptr_t word_ = 0;  // 0 for no pairs
};

}  // namespace tarnel::engine
