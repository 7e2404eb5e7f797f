#pragma once
// Buffered content: the in-memory copy of one JSON value, made when a value must be read whole
// before the record around it knows what it is (tagged unions, records whose keys are shared with
// option groups). Unlike the value tree it keeps an object's entries in their order and keeps a key
// as often as the input has it; like the value tree it keeps integers apart from fractional
// numbers. Made from JSON text it reflects the text; made from a value tree it holds each key once,
// in ascending byte order.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

class Content;
using ContentEntry = std::pair<std::string, Content>;

class Content {
 public:
  using Elements = std::vector<Content>;
  using Entries = std::vector<ContentEntry>;

  Content() = default;
  Content(std::nullptr_t) {}
  Content(bool b) : v_(b) {}
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Content(T)
  = delete;
  Content(Number n) : v_(n) {}
  Content(std::string s) : v_(std::move(s)) {}
  Content(const char* s) : v_(std::string(s)) {}
  Content(Elements e) : v_(std::move(e)) {}
  Content(Entries e) : v_(std::move(e)) {}

  [[nodiscard]] static Content from_value(const Value& value);

  [[nodiscard]] ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  [[nodiscard]] bool is_null() const { return kind() == ValueKind::Null; }
  // Requires: the matching kind.
  [[nodiscard]] bool as_bool() const { return std::get<bool>(v_); }
  [[nodiscard]] const Number& as_number() const { return std::get<Number>(v_); }
  [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(v_); }
  [[nodiscard]] const Elements& elements() const { return std::get<Elements>(v_); }
  [[nodiscard]] Elements& elements() { return std::get<Elements>(v_); }
  [[nodiscard]] const Entries& entries() const { return std::get<Entries>(v_); }
  [[nodiscard]] Entries& entries() { return std::get<Entries>(v_); }

  // The value tree of this content (a repeated key keeps its last value).
  [[nodiscard]] Value to_value() const;

  friend bool operator==(const Content& a, const Content& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Elements, Entries> v_;
};

}  // namespace tarnel::engine::json
