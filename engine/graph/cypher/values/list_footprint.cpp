#include "engine/graph/cypher/values/list_footprint.h"

#include <fmt/format.h>

namespace tarnel::engine::cypher {

std::uint64_t list_elements_footprint(const std::vector<Value>& items) {
  // An explicit stack: a list nested a hundred thousand levels deep is a legal value.
  std::uint64_t count = 0;
  std::vector<const std::vector<Value>*> pending{&items};
  while (!pending.empty()) {
    const std::vector<Value>* list = pending.back();
    pending.pop_back();
    count += list->size();
    for (const Value& item : *list) {
      if (item.kind() == ValueKind::List && !item.as_list().empty()) {
        pending.push_back(&item.as_list());
      }
    }
  }
  return count;
}

std::uint64_t list_item_footprint(const Value& v) {
  return v.kind() == ValueKind::List ? 1 + list_elements_footprint(v.as_list()) : 1;
}

std::optional<std::string> list_footprint_refusal(std::string_view what, std::uint64_t values) {
  if (values <= kListValueLimit) return std::nullopt;
  return fmt::format(
      "{} would materialize {} items ({} bytes), exceeding the 256 MiB collection safety limit",
      what, values, values * kValueBytes);
}

}  // namespace tarnel::engine::cypher
