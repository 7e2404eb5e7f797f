/*
 * Counts the values under a list or a single element by reading them in place, and turns a count
 * above the limit into a refusal text for the caller.
 */
#include "engine/graph/cypher/values/list_footprint.h"

#include <fmt/format.h>

namespace tarnel::engine::cypher {
namespace {

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

// [[1, 2], 3] gives 4: two for the outer list, then two for the inner one once it is popped. A
// list reached twice is counted twice. The stack holds pointers into items, which must not change
// during the walk.
std::uint64_t list_elements_footprint(const std::vector<Value>& items) {
  // An explicit stack: a list nested a hundred thousand levels deep is a legal value.
  std::uint64_t count = 0;
  std::vector<const std::vector<Value>*> pending{&items};
  while (!pending.empty()) {
    const std::vector<Value>* list = pending.back();
    pending.pop_back();
    count += list->size();
    for (const Value& item : *list) {
      // An empty list adds nothing beyond its own slot, already counted in its parent's size.
      if (item.kind() == ValueKind::List && !item.as_list().empty()) {
        pending.push_back(&item.as_list());
      } else if (item.kind() == ValueKind::Map) {
        count = saturating_sum(count, item.as_map().expanded_values());
      }
    }
  }
  return count;
}

std::uint64_t list_item_footprint(const Value& v) {
  if (v.kind() == ValueKind::Map) return saturating_sum(1, v.as_map().expanded_values());
  return v.kind() == ValueKind::List ? saturating_sum(1, list_elements_footprint(v.as_list())) : 1;
}

std::optional<std::string> list_footprint_refusal(std::string_view what, std::uint64_t values) {
  // The limit itself passes: 8388608 values are accepted, while 8388609 are refused as 268435488
  // bytes.
  if (values <= kListValueLimit) return std::nullopt;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(values, kValueBytes, &bytes)) bytes = UINT64_MAX;
  return fmt::format(
      "{} would materialize {} items ({} bytes), exceeding the 256 MiB collection safety limit",
      what, values, bytes);
}

}  // namespace tarnel::engine::cypher
