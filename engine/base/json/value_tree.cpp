/*
 * Implements number widening and comparison, and the sorted map behind objects.
 */
#include "engine/base/json/value_tree.h"

#include <cmath>

namespace tarnel::engine::json {

// Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
double Number::as_f64() const {
  switch (kind_) {
    case NumberKind::U64:
      return static_cast<double>(u_);
    case NumberKind::I64:
      return static_cast<double>(i_);
    case NumberKind::F64:
      break;
  }
  return f_;
}

// Kinds must match, so integer 1 and double 1.0 differ. The check also ensures that only the union
// member in use is read.
bool operator==(const Number& a, const Number& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case NumberKind::U64:
      return a.u_ == b.u_;
    case NumberKind::I64:
      return a.i_ == b.i_;
    case NumberKind::F64:
      break;
  }
  return a.f_ == b.f_;
}

// Defaulted here because Value is still incomplete where the header defines Object.
Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

void Object::insert(std::string key, Value value) {
  entries_.insert_or_assign(std::move(key), std::move(value));
}

const Value* Object::find(std::string_view key) const {
  // The map's transparent std::less<> compares the view directly, without building a std::string.
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

Value* Object::find(std::string_view key) {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

bool Object::erase(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// Entries are sorted, so insertion order does not affect equality.
bool operator==(const Object& a, const Object& b) { return a.entries_ == b.entries_; }

Value Value::f64(double v) {
  if (!std::isfinite(v)) return Value();
  return Value(Number::from_f64(v));
}

}  // namespace tarnel::engine::json
