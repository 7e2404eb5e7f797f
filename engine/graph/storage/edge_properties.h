#pragma once
// An edge's properties in stored order, behind one pointer.
//
// The pairs sit in one allocation with their count in front of them; an edge without properties
// allocates nothing. An edge slot holds this and the connection type, so it stays 16 bytes where
// a vector would make it 32. The list is written whole (from a `PropertyList`) and read as a
// range of pairs; it is not edited in place.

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
    if (other.empty()) return;
    Header* header = allocate(other.size());
    std::size_t made = 0;
    try {
      for (; made < other.size(); ++made)
        new (pairs_of(header) + made) value_type(other.begin()[made]);
    } catch (...) {
      release(header, made);
      throw;
    }
    header_ = header;
  }
  EdgeProperties(EdgeProperties&& other) noexcept
      : header_(std::exchange(other.header_, nullptr)) {}
  EdgeProperties& operator=(const EdgeProperties& other) {
    if (this != &other) *this = EdgeProperties(other);
    return *this;
  }
  EdgeProperties& operator=(EdgeProperties&& other) noexcept {
    if (this != &other) {
      clear();
      header_ = std::exchange(other.header_, nullptr);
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

  [[nodiscard]] std::size_t size() const { return header_ ? header_->size : 0; }
  [[nodiscard]] bool empty() const { return header_ == nullptr; }
  [[nodiscard]] const_iterator begin() const { return header_ ? pairs_of(header_) : nullptr; }
  [[nodiscard]] const_iterator end() const { return begin() + size(); }
  [[nodiscard]] const value_type& operator[](std::size_t i) const { return begin()[i]; }

  // A copy of the pairs as a list.
  [[nodiscard]] PropertyList to_list() const { return PropertyList(begin(), end()); }

 private:
  struct Header {
    std::size_t size;
  };
  static_assert(alignof(value_type) <= alignof(Header) &&
                alignof(Header) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static_assert(std::is_nothrow_move_constructible_v<value_type>);

  static value_type* pairs_of(Header* header) {
    return std::launder(reinterpret_cast<value_type*>(header + 1));
  }
  static const value_type* pairs_of(const Header* header) {
    return pairs_of(const_cast<Header*>(header));
  }
  static Header* allocate(std::size_t count) {
    return new (::operator new(sizeof(Header) + count * sizeof(value_type))) Header{count};
  }
  // Destroys the first `made` pairs and frees the block.
  static void release(Header* header, std::size_t made) {
    value_type* pairs = pairs_of(header);
    for (std::size_t i = 0; i < made; ++i) pairs[i].~value_type();
    header->~Header();
    ::operator delete(header);
  }
  void clear() {
    if (header_ != nullptr) {
      Header* header = std::exchange(header_, nullptr);
      release(header, header->size);
    }
  }
  // Moves the pairs out of `list` (a move of a key and a value does not throw) and empties it.
  void adopt(PropertyList& list) {
    if (!list.empty()) {
      Header* header = allocate(list.size());
      value_type* pairs = pairs_of(header);
      for (std::size_t i = 0; i < list.size(); ++i) new (pairs + i) value_type(std::move(list[i]));
      header_ = header;
    }
    list.clear();
  }

  Header* header_ = nullptr;
};

}  // namespace tarnel::engine
