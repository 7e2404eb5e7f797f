#include "engine/graph/cypher/exec/fused/group_partials.h"

#include <compare>
#include <utility>

namespace tarnel::engine::cypher {
namespace {

void offer_min(std::optional<Value>& held, const Value& value) {
  if (!held || value_total_cmp(value, *held) == std::strong_ordering::less) held = value;
}

void offer_max(std::optional<Value>& held, const Value& value) {
  if (!held || value_total_cmp(value, *held) == std::strong_ordering::greater) held = value;
}

}  // namespace

GroupPartials new_group_partials(const std::vector<bool>& distinct_flags) {
  const std::size_t n = distinct_flags.size();
  GroupPartials p;
  p.count.assign(n, 0);
  p.numeric_count.assign(n, 0);
  p.all_integer.assign(n, true);
  p.float_sum.assign(n, 0.0);
  p.exact_sum.assign(n, ExactIntegerSum{});
  p.min.assign(n, std::nullopt);
  p.max.assign(n, std::nullopt);
  p.distinct.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (distinct_flags[i]) p.distinct[i].emplace();
  }
  return p;
}

void accumulate_partial(GroupPartials& p, std::size_t slot, const Value& value, bool distinct) {
  if (value.is_null()) return;
  if (distinct) {
    if (!p.distinct[slot]) p.distinct[slot].emplace();
    p.distinct[slot]->insert(value);
    return;
  }
  ++p.count[slot];
  switch (value.kind()) {
    case ValueKind::Int64:
      ++p.numeric_count[slot];
      p.float_sum[slot] += static_cast<double>(value.as_int64());
      p.exact_sum[slot].add(value.as_int64());
      break;
    case ValueKind::UniqueId:
      ++p.numeric_count[slot];
      p.float_sum[slot] += static_cast<double>(value.as_unique_id());
      p.all_integer[slot] = false;
      break;
    case ValueKind::Float64:
      ++p.numeric_count[slot];
      p.float_sum[slot] += value.as_float64();
      p.all_integer[slot] = false;
      break;
    default:
      break;
  }
  offer_min(p.min[slot], value);
  offer_max(p.max[slot], value);
}

void merge_group_partials(GroupPartials& global, GroupPartials&& chunk) {
  for (std::size_t i = 0; i < global.count.size(); ++i) {
    global.count[i] += chunk.count[i];
    global.numeric_count[i] += chunk.numeric_count[i];
    global.float_sum[i] += chunk.float_sum[i];
    global.all_integer[i] = global.all_integer[i] && chunk.all_integer[i];
    global.exact_sum[i].add(chunk.exact_sum[i]);
    if (chunk.min[i]) offer_min(global.min[i], *chunk.min[i]);
    if (chunk.max[i]) offer_max(global.max[i], *chunk.max[i]);
    if (chunk.distinct[i]) {
      if (!global.distinct[i]) global.distinct[i].emplace();
      global.distinct[i]->merge(*chunk.distinct[i]);
    }
  }
}

Result<Value, EngineError> finalize_aggregate(const GroupPartials& p, std::size_t slot,
                                              std::string_view function, bool distinct) {
  if (slot >= p.count.size()) {
    return std::unexpected(
        EngineError::execution("invariant: aggregate slot beyond the group's partial record"));
  }
  if (distinct) {
    return Value::int64(p.distinct[slot] ? static_cast<std::int64_t>(p.distinct[slot]->size()) : 0);
  }
  if (function == "count") return Value::int64(static_cast<std::int64_t>(p.count[slot]));
  if (function == "sum") {
    if (p.numeric_count[slot] == 0) return Value::int64(0);
    if (p.all_integer[slot]) {
      TARNEL_TRY(const std::int64_t total, p.exact_sum[slot].result());
      return Value::int64(total);
    }
    return Value::float64(p.float_sum[slot]);
  }
  if (function == "avg" || function == "mean" || function == "average") {
    if (p.numeric_count[slot] == 0) return Value::null();
    return Value::float64(p.float_sum[slot] / static_cast<double>(p.numeric_count[slot]));
  }
  if (function == "min") return p.min[slot] ? *p.min[slot] : Value::null();
  if (function == "max") return p.max[slot] ? *p.max[slot] : Value::null();
  return Value::null();
}

}  // namespace tarnel::engine::cypher
