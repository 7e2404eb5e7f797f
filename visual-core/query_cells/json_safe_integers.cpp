#include "visual-core/query_cells/json_safe_integers.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnel::visual {
namespace {

using engine::json::Number;
using engine::json::Value;

bool json_integer_is_unsafe(const Number& n) {
  if (n.is_u64()) return n.u64() >= kJsonSafeIntegerBound;
  if (n.is_i64()) {
    // The magnitude of a negative i64, computed without overflow at its minimum.
    return std::uint64_t{0} - static_cast<std::uint64_t>(n.i64()) >= kJsonSafeIntegerBound;
  }
  return false;
}

std::string json_integer_text(const Number& n) {
  return n.is_u64() ? std::to_string(n.u64()) : std::to_string(n.i64());
}

}  // namespace

Value json_safe_integers(Value value) {
  // An explicit stack of containers still to visit, so any nesting depth is rewritten.
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* current = pending.back();
    pending.pop_back();
    if (current->is_number()) {
      if (json_integer_is_unsafe(current->as_number())) {
        *current = Value(json_integer_text(current->as_number()));
      }
    } else if (current->is_array()) {
      for (Value& item : current->as_array()) pending.push_back(&item);
    } else if (current->is_object()) {
      for (auto& entry : current->as_object()) pending.push_back(&entry.second);
    }
  }
  return value;
}

}  // namespace tarnel::visual
