/*
 * Builds debug text by appending to a string the caller owns; nothing here returns or clears it.
 * The put overloads pick a form by type and call each other for nested contents, handing any type
 * that has a debug_append overload to that function. Record and wrap add the named outer forms and
 * pass their payloads to put.
 */
#pragma once
// The building blocks of the debug renderings: texts, numbers, optionals, lists, pairs, tuples and
// records. Private to the render_*.cpp files.

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher::render_detail {

inline void put(std::string& out, const std::string& text) { append_quoted_text(out, text); }
inline void put(std::string& out, bool b) { out += b ? "true" : "false"; }
template <std::integral T>
requires(!std::same_as<T, bool>) void put(std::string& out, T number) {
  fmt::format_to(std::back_inserter(out), "{}", number);
}
// These declarations must precede the bodies below. For nested standard types, argument-dependent
// lookup searches only std, so the body for optional could not find the vector overload, defined
// later, when given an optional vector.
template <class T>
void put(std::string& out, const Box<T>& boxed);
template <class T>
void put(std::string& out, const std::optional<T>& value);
template <class T>
void put(std::string& out, const std::vector<T>& items);
template <class A, class B>
void put(std::string& out, const std::pair<A, B>& pair);
template <class... T>
void put(std::string& out, const std::tuple<T...>& tuple);
template <class T>
requires requires(std::string& s, const T& v) { debug_append(s, v); }
void put(std::string& out, const T& node) { debug_append(out, node); }

template <class T>
void put(std::string& out, const Box<T>& boxed) {
  put(out, *boxed);
}
template <class T>
void put(std::string& out, const std::optional<T>& value) {
  // An empty optional prints None and one holding 5 prints Some(5), so absence stays visible at
  // every level of nesting.
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  put(out, *value);
  out += ')';
}
template <class T>
void put(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    put(out, items[i]);
  }
  out += ']';
}
template <class A, class B>
void put(std::string& out, const std::pair<A, B>& pair) {
  out += '(';
  put(out, pair.first);
  out += ", ";
  put(out, pair.second);
  out += ')';
}
template <class... T>
void put(std::string& out, const std::tuple<T...>& tuple) {
  out += '(';
  std::apply(
      [&](const auto&... parts) {
        // The comma fold runs left to right, so only the first element goes without a separator: 1
        // and true give (1, true).
        bool first = true;
        ((out += first ? "" : ", ", first = false, put(out, parts)), ...);
      },
      tuple);
  out += ')';
}

// Name { field: value, ... }
class Record {
 public:
  // Keeps a reference, so the string must outlive the record. Callers may append to the same
  // string between calls.
  Record(std::string& out, std::string_view name) : out_(out) {
    out_ += name;
    out_ += " { ";
  }
  template <class T>
  Record& field(std::string_view name, const T& value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    put(out_, value);
    return *this;
  }
  // No destructor closes the brace, so each chain must finish with this call.
  void end() { out_ += " }"; }

 private:
  std::string& out_;
  bool first_ = true;
};

// Name(payload, ...)
template <class... T>
void wrap(std::string& out, std::string_view name, const T&... payload) {
  out += name;
  out += '(';
  bool first = true;
  ((out += first ? "" : ", ", first = false, put(out, payload)), ...);
  out += ')';
}

}  // namespace tarnel::engine::cypher::render_detail
