#include "visual-core/query_cells/json_safe_integers.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnel::visual {
namespace {

bool json_integer_is_unsafe(const engine::json::Number& n) {
  if (n.is_u64()) return n.u64() >= kJsonSafeIntegerBound;
  if (n.is_i64()) {
    // The magnitude of a negative i64, computed without overflow at its minimum.
    return std::uint64_t{0} - static_cast<std::uint64_t>(n.i64()) >= kJsonSafeIntegerBound;
  }
  return false;
}

std::string json_integer_text(const engine::json::Number& n) {
  return n.is_u64() ? std::to_string(n.u64()) : std::to_string(n.i64());
}

}  // namespace

engine::json::Value json_safe_integers(engine::json::Value value) {
  // An explicit stack of containers still to visit, so any nesting depth is rewritten.
  std::vector<engine::json::Value*> pending{&value};
  while (!pending.empty()) {
    engine::json::Value* current = pending.back();
    pending.pop_back();
    if (current->is_number()) {
      if (json_integer_is_unsafe(current->as_number())) {
        *current = engine::json::Value(json_integer_text(current->as_number()));
      }
    } else if (current->is_array()) {
      for (engine::json::Value& item : current->as_array()) pending.push_back(&item);
    } else if (current->is_object()) {
      for (auto& entry : current->as_object()) pending.push_back(&entry.second);
    }
  }
  return value;
}

}  // namespace tarnel::visual
