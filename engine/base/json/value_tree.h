#pragma once
// The JSON value tree: the in-memory JSON document of the whole system.
//
// A value is null, a boolean, a number, a string, an array or an object. A number keeps exactly one
// of an unsigned 64-bit integer (every integer >= 0), a negative signed 64-bit integer, or a
// double; a whole-valued double stays a double, so 1.0 is written back as 1.0. An object holds each
// key once and iterates its keys in ascending order of their unsigned bytes, a shorter key before
// every key it is a prefix of ("node" < "node_id" < "nodes", "tombstone_count" < "tombstones");
// setting a key that is present replaces its value. Writing a tree (writer.h) therefore always
// lists keys in that order, whatever order they were added or read in.
//
// Parse text into a tree with `parse_value` (reader.h); write it with `to_json_text` (writer.h).
//
// Thread safety: a value is a plain value type; concurrent reads are safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarnel::engine::json {

enum class NumberKind : std::uint8_t { U64, I64, F64 };

class Number {
 public:
  Number() = default;
  [[nodiscard]] static Number from_u64(std::uint64_t v) {
    Number n;
    n.kind_ = NumberKind::U64;
    n.u_ = v;
    return n;
  }
  // Zero and positive values are held as unsigned.
  [[nodiscard]] static Number from_i64(std::int64_t v) {
    if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
    Number n;
    n.kind_ = NumberKind::I64;
    n.i_ = v;
    return n;
  }
  [[nodiscard]] static Number from_f64(double v) {
    Number n;
    n.kind_ = NumberKind::F64;
    n.f_ = v;
    return n;
  }

  [[nodiscard]] NumberKind kind() const { return kind_; }
  [[nodiscard]] bool is_u64() const { return kind_ == NumberKind::U64; }
  [[nodiscard]] bool is_i64() const { return kind_ == NumberKind::I64; }
  [[nodiscard]] bool is_f64() const { return kind_ == NumberKind::F64; }
  [[nodiscard]] bool is_integer() const { return kind_ != NumberKind::F64; }
  // Requires: the matching kind.
  [[nodiscard]] std::uint64_t u64() const { return u_; }
  [[nodiscard]] std::int64_t i64() const { return i_; }
  [[nodiscard]] double f64() const { return f_; }
  // Any kind, converted to double.
  [[nodiscard]] double as_f64() const;

  friend bool operator==(const Number& a, const Number& b);

 private:
  NumberKind kind_ = NumberKind::U64;
  union {
    std::uint64_t u_ = 0;
    std::int64_t i_;
    double f_;
  };
};

class Value;

// Sorted by unsigned bytes: std::string's comparison is memcmp over unsigned chars.
class Object {
 public:
  using Map = std::map<std::string, Value, std::less<>>;
  using const_iterator = Map::const_iterator;
  using iterator = Map::iterator;

  Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  // Sets `key` to `value`, replacing the value of a key already present.
  void insert(std::string key, Value value);
  // Null when absent.
  [[nodiscard]] const Value* find(std::string_view key) const;
  [[nodiscard]] Value* find(std::string_view key);
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  bool erase(std::string_view key);

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }
  [[nodiscard]] iterator begin() { return entries_.begin(); }
  [[nodiscard]] iterator end() { return entries_.end(); }

  friend bool operator==(const Object& a, const Object& b);

 private:
  Map entries_;
};

using Array = std::vector<Value>;

enum class ValueKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Numbers go through u64(), i64() or f64() so that their kind is explicit; an integer never turns
  // into a boolean by accident.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T)
  = delete;
  Value(Number n) : v_(n) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  [[nodiscard]] static Value u64(std::uint64_t v) { return Value(Number::from_u64(v)); }
  [[nodiscard]] static Value i64(std::int64_t v) { return Value(Number::from_i64(v)); }
  // A non-finite double becomes null.
  [[nodiscard]] static Value f64(double v);
  // Widened to double first (0.1f becomes 0.10000000149011612); non-finite becomes null.
  [[nodiscard]] static Value f32(float v) { return f64(static_cast<double>(v)); }

  [[nodiscard]] ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  [[nodiscard]] bool is_null() const { return kind() == ValueKind::Null; }
  [[nodiscard]] bool is_bool() const { return kind() == ValueKind::Bool; }
  [[nodiscard]] bool is_number() const { return kind() == ValueKind::Number; }
  [[nodiscard]] bool is_string() const { return kind() == ValueKind::String; }
  [[nodiscard]] bool is_array() const { return kind() == ValueKind::Array; }
  [[nodiscard]] bool is_object() const { return kind() == ValueKind::Object; }

  // Requires: the matching kind.
  [[nodiscard]] bool as_bool() const { return std::get<bool>(v_); }
  [[nodiscard]] const Number& as_number() const { return std::get<Number>(v_); }
  [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(v_); }
  [[nodiscard]] const Array& as_array() const { return std::get<Array>(v_); }
  [[nodiscard]] Array& as_array() { return std::get<Array>(v_); }
  [[nodiscard]] const Object& as_object() const { return std::get<Object>(v_); }
  [[nodiscard]] Object& as_object() { return std::get<Object>(v_); }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

}  // namespace tarnel::engine::json
