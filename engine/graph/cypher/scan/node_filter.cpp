#include "engine/graph/cypher/scan/node_filter.h"

#include <algorithm>
#include <atomic>
#include <compare>
#include <optional>
#include <utility>

#include "engine/base/overloaded.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/scan/scan_stop.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/core/node_property_access.h"

namespace tarnel::engine::cypher {
namespace {

bool is_numeric(const Value& v) {
  return v.kind() == ValueKind::Int64 || v.kind() == ValueKind::Float64 ||
         v.kind() == ValueKind::UniqueId;
}

bool texts_equal_lenient(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (const auto inner = bracketed_inner_text(a); inner && *inner == b) return true;
  if (const auto inner = bracketed_inner_text(b); inner && *inner == a) return true;
  return false;
}

bool ordered(const Value& stored, const Value& bound, bool (*accept)(std::partial_ordering)) {
  const std::partial_ordering c = value_compare(stored, bound);
  return c != std::partial_ordering::unordered && accept(c);
}

std::optional<std::string_view> text_of(const Value& v) {
  if (v.kind() != ValueKind::String) return std::nullopt;
  return v.as_string();
}

// `node_matches_pattern` for a caller that holds the arena's read scope.
Result<bool, std::string> matches_in_scope(const ScanContext& context, std::uint32_t node,
                                           const PropertyConditions& conditions) {
  const DirGraph& graph = *context.graph;
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return false;
  for (const auto& [name, condition] : conditions) {
    auto value = node_property_value(*view, name, graph);
    if (!value) return std::unexpected(fmt_engine_error(value.error()));
    if (!condition_holds(*value, condition, context)) return false;
  }
  return true;
}

bool carries_labels(const DirGraph& graph, std::uint32_t node,
                    std::span<const InternedKey> extra_labels) {
  return std::all_of(extra_labels.begin(), extra_labels.end(),
                     [&](InternedKey label) { return node_has_type(graph, node, label); });
}

}  // namespace

bool condition_values_equal(const Value& stored, const Value& wanted) {
  if (stored.is_null() || wanted.is_null()) return false;
  if (is_numeric(stored) && is_numeric(wanted)) return value_compare(stored, wanted) == 0;
  if (stored.kind() == ValueKind::String && wanted.kind() == ValueKind::String) {
    return texts_equal_lenient(stored.as_string(), wanted.as_string());
  }
  return value_eq(stored, wanted);
}

bool condition_holds(const Value& stored, const PropertyCondition& condition,
                     const ScanContext& context) {
  if (stored.is_null()) return false;
  using C = PropertyCondition;
  return std::visit(
      Overloaded{
          [&](const C::Equals& c) { return condition_values_equal(stored, c.value); },
          [&](const C::EqualsParam& c) {
            const Value* p = context.param(c.name);
            return p != nullptr && condition_values_equal(stored, *p);
          },
          [](const C::EqualsVar&) { return false; },
          [](const C::EqualsNodeProp&) { return false; },
          [&](const C::In& c) {
            return std::any_of(c.set.values.begin(), c.set.values.end(),
                               [&](const Value& v) { return condition_values_equal(stored, v); });
          },
          [&](const C::GreaterThan& c) {
            return ordered(stored, c.value, [](std::partial_ordering o) { return o > 0; });
          },
          [&](const C::GreaterOrEqual& c) {
            return ordered(stored, c.value, [](std::partial_ordering o) { return o >= 0; });
          },
          [&](const C::LessThan& c) {
            return ordered(stored, c.value, [](std::partial_ordering o) { return o < 0; });
          },
          [&](const C::LessOrEqual& c) {
            return ordered(stored, c.value, [](std::partial_ordering o) { return o <= 0; });
          },
          [&](const C::Range& c) {
            const bool low =
                c.lower_inclusive
                    ? ordered(stored, c.lower, [](std::partial_ordering o) { return o >= 0; })
                    : ordered(stored, c.lower, [](std::partial_ordering o) { return o > 0; });
            if (!low) return false;
            return c.upper_inclusive
                       ? ordered(stored, c.upper, [](std::partial_ordering o) { return o <= 0; })
                       : ordered(stored, c.upper, [](std::partial_ordering o) { return o < 0; });
          },
          [&](const C::StartsWith& c) {
            const auto t = text_of(stored);
            return t && t->starts_with(c.text);
          },
          [&](const C::Contains& c) {
            const auto t = text_of(stored);
            return t && t->find(c.text) != std::string_view::npos;
          },
          [&](const C::EndsWith& c) {
            const auto t = text_of(stored);
            return t && t->ends_with(c.text);
          },
      },
      condition.kind);
}

Result<bool, std::string> node_matches_pattern(const ScanContext& context, std::uint32_t node,
                                               const PropertyConditions& conditions) {
  const auto scope = arena_begin_read(context.graph->backend);
  return matches_in_scope(context, node, conditions);
}

Result<std::vector<std::uint32_t>, std::string> parallel_node_scan(
    const ScanContext& context, std::span<const std::uint32_t> candidates,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels) {
  const DirGraph& graph = *context.graph;
  const ScanStop stop(context.deadline, context.cancel);
  const std::size_t chunks = (candidates.size() + kNodeScanChunk - 1) / kNodeScanChunk;
  std::vector<std::vector<std::uint32_t>> kept(chunks);
  std::vector<std::optional<std::string>> errors(chunks);
  std::atomic<bool> failed{false};

  run_query_chunks(chunks, [&](std::size_t chunk) {
    if (failed.load(std::memory_order_relaxed)) return;
    const std::size_t begin = chunk * kNodeScanChunk;
    const std::size_t end = std::min(candidates.size(), begin + kNodeScanChunk);
    const auto scope = arena_begin_read(graph.backend);
    for (std::size_t i = begin; i < end; ++i) {
      if (auto error = stop.poll(i)) {
        errors[chunk] = std::move(error);
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      const std::uint32_t node = candidates[i];
      if (!backend_node_type(graph.backend, node)) continue;
      if (!carries_labels(graph, node, extra_labels)) continue;
      if (conditions != nullptr) {
        auto match = matches_in_scope(context, node, *conditions);
        if (!match) {
          errors[chunk] = std::move(match).error();
          failed.store(true, std::memory_order_relaxed);
          return;
        }
        if (!*match) continue;
      }
      kept[chunk].push_back(node);
    }
  });

  if (failed.load()) {
    for (auto& error : errors) {
      if (error) return std::unexpected(std::move(*error));
    }
  }
  std::size_t total = 0;
  for (const auto& part : kept) total += part.size();
  std::vector<std::uint32_t> out;
  out.reserve(total);
  for (const auto& part : kept) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tarnel::engine::cypher
