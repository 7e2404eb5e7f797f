#pragma once
// A `FieldRef` names a field of a node: a stored property by name, or a column of a frozen
// calculation's result. A `FieldPathSegment` is one step into a field's value (a map key or a list
// position); a path lists them outermost first.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace tarnel::visual {

struct FieldRef {
  struct Property {
    std::string name;
    friend bool operator==(const Property&, const Property&) = default;
  };
  struct Derived {
    std::string calculation_id;
    std::string column;
    friend bool operator==(const Derived&, const Derived&) = default;
  };

  std::variant<Property, Derived> target = Property{};

  [[nodiscard]] static FieldRef property(std::string name) { return {Property{std::move(name)}}; }
  [[nodiscard]] static FieldRef derived(std::string calculation_id, std::string column) {
    return {Derived{std::move(calculation_id), std::move(column)}};
  }

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&target);
  }

  friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

struct FieldPathSegment {
  struct Key {
    std::string key;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Index {
    std::uint32_t index = 0;
    friend bool operator==(const Index&, const Index&) = default;
  };

  std::variant<Key, Index> step = Key{};

  [[nodiscard]] static FieldPathSegment key(std::string key) { return {Key{std::move(key)}}; }
  [[nodiscard]] static FieldPathSegment index(std::uint32_t index) { return {Index{index}}; }

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&step);
  }

  friend bool operator==(const FieldPathSegment&, const FieldPathSegment&) = default;
};

}  // namespace tarnel::visual
