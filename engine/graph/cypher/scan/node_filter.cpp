/*
 * Filters a list of candidate nodes by type, labels and property conditions, keeping the survivors
 * in candidate order. `parallel_node_scan` either walks the list on the calling thread or splits
 * it into chunks for the query pool; both ways run `node_scan_chunk`, so they apply the same
 * tests. Each chunk opens its own arena read scope, under which `matches_in_scope` reads the
 * properties and `condition_holds` judges them. `node_matches_pattern` gives the single-node
 * answer through the same two functions, opening the scope itself.
 */
#include "engine/graph/cypher/scan/node_filter.h"

#include <algorithm>
#include <compare>
#include <optional>
#include <utility>

#include "engine/base/overloaded.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/filtering/filter_equality.h"
#include "engine/graph/cypher/scan/column_filter_plan.h"
#include "engine/graph/cypher/scan/scan_stop.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// Values that cannot be ordered against each other fail every comparison: for such a pair neither
// `>` nor `<=` holds, so one operator cannot be replaced by the negation of its opposite.
bool ordered(const Value& stored, const Value& bound, bool (*accept)(std::partial_ordering)) {
  const std::partial_ordering c = value_compare(stored, bound);
  return c != std::partial_ordering::unordered && accept(c);
}

// Non-strings give nothing rather than being converted, so a stored 12 does not start with "1".
// The view borrows from `v` and must not outlive it.
std::optional<std::string_view> text_of(const Value& v) {
  if (v.kind() != ValueKind::String) return std::nullopt;
  return v.as_string();
}

// `node_matches_pattern` for a caller that holds the arena's read scope.
Result<bool, std::string> matches_in_scope(const ScanContext& context, std::uint32_t node,
                                           const PropertyConditions& conditions) {
  const DirGraph& graph = *context.graph;
  // A node that does not resolve is a non-match, whereas a property that cannot be read, below, is
  // an error that ends the scan.
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return false;
  for (const auto& [name, condition] : conditions) {
    auto value = node_property_value(*view, name, graph);
    if (!value) return std::unexpected(fmt_engine_error(value.error()));
    // Conditions are joined by AND and the first failure ends the test, so later properties are
    // not read. With no conditions the node matches.
    if (!condition_holds(*value, condition, context)) return false;
  }
  return true;
}

// An empty label list holds for every node.
bool carries_labels(const DirGraph& graph, std::uint32_t node,
                    std::span<const InternedKey> extra_labels) {
  return std::all_of(extra_labels.begin(), extra_labels.end(),
                     [&](InternedKey label) { return node_has_type(graph, node, label); });
}

// The per-node test of a scan over one chunk (or the whole list), with the plan of the last
// node type met cached for the chunk. `check(i)` is the stop test before the node at index i.
template <class Check>
Result<std::vector<std::uint32_t>, std::string> node_scan_chunk(
    const ScanContext& context, std::span<const std::uint32_t> nodes,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels,
    Check&& check) {
  const DirGraph& graph = *context.graph;
  const bool test_properties = conditions != nullptr && !conditions->empty();
  // Held for the whole loop, because `matches_in_scope` relies on its caller's scope. In a
  // parallel scan each chunk takes its own.
  const auto scope = arena_begin_read(graph.backend);
  // Only the last type is remembered: types A, A, B, B need two plan lookups, while A, B, A, B
  // need four. Candidates grouped by type are therefore cheaper to scan.
  std::optional<InternedKey> plan_key;
  bool plan_registered = false;
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto error = check(i)) return std::unexpected(std::move(*error));
    const std::uint32_t node = nodes[i];
    // A deleted or vacant index never matches, with or without conditions.
    const std::optional<InternedKey> type = backend_node_type(graph.backend, node);
    if (!type) continue;
    if (!carries_labels(graph, node, extra_labels)) continue;
    if (test_properties) {
      // `plan_key` starts empty and `type` is set here, so the first node tested always looks its
      // plan up.
      if (plan_key != type) {
        plan_key = type;
        plan_registered = column_filter_plan(graph, *type, *conditions).has_value();
      }
      // A type without a plan contributes no nodes, and none of their properties are read.
      if (!plan_registered) continue;
      auto match = matches_in_scope(context, node, *conditions);
      if (!match) return std::unexpected(std::move(match).error());
      if (!*match) continue;
    }
    kept.push_back(node);
  }
  return kept;
}

}  // namespace

// Null equals nothing, not even null, so a null inside an `In` list matches no stored value
// either.
bool condition_values_equal(const Value& stored, const Value& wanted) {
  if (stored.is_null() || wanted.is_null()) return false;
  return filter_values_equal(stored, wanted);
}

// A null stored value meets no condition, whatever its kind. Equality with a variable or with
// another node's property is always false here, so a caller that has such conditions must decide
// them elsewhere.
bool condition_holds(const Value& stored, const PropertyCondition& condition,
                     const ScanContext& context) {
  if (stored.is_null()) return false;
  using C = PropertyCondition;
  return std::visit(
      Overloaded{
          [&](const C::Equals& c) { return condition_values_equal(stored, c.value); },
          [&](const C::EqualsParam& c) {
            // A parameter that was not supplied makes the condition false instead of raising an
            // error.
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
            // Each bound has its own inclusiveness. With an exclusive lower bound of 10 and an
            // inclusive upper bound of 20, 10 fails while 15 and 20 pass.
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

// Opens the read scope itself, so it suits single lookups; a loop over many nodes does better with
// one scope around it, as `node_scan_chunk` has.
Result<bool, std::string> node_matches_pattern(const ScanContext& context, std::uint32_t node,
                                               const PropertyConditions& conditions) {
  const auto scope = arena_begin_read(context.graph->backend);
  // A node whose type the graph does not name never matches, even without conditions.
  const std::optional<InternedKey> type = backend_node_type(context.graph->backend, node);
  if (!type || !context.graph->interner.resolve(*type)) return false;
  return matches_in_scope(context, node, conditions);
}

namespace {

// The candidate count from which a scan goes parallel.
std::size_t node_scan_threshold(const ScanContext& context,
                                std::span<const std::uint32_t> candidates,
                                const PropertyConditions* conditions) {
  if (conditions == nullptr || conditions->empty()) return kNodeScanThreshold;
  if (candidates.empty()) return kNodeScanThresholdGeneral;
  const DirGraph& graph = *context.graph;
  // The first candidate stands for the whole list, so a list of mixed types is judged by the type
  // it begins with. This affects only the choice of threshold, not which nodes match.
  const NodeRecord* record = backend_node_slot(graph.backend, candidates.front());
  if (record == nullptr) return kNodeScanThresholdGeneral;
  const auto plan = column_filter_plan(graph, record->node_type, *conditions);
  // A plan with accessors uses the same threshold as a scan without conditions; any other uses the
  // general one.
  return plan && plan->accessors ? kNodeScanThreshold : kNodeScanThresholdGeneral;
}

}  // namespace

bool node_scan_goes_parallel(const ScanContext& context, std::span<const std::uint32_t> candidates,
                             const PropertyConditions* conditions) {
  if (!context.parallel || candidates.empty()) return false;
  // Disk-backed graphs are scanned on the calling thread however long the list is.
  if (backend_disk_graph(context.graph->backend) != nullptr) return false;
  return candidates.size() >= node_scan_threshold(context, candidates, conditions);
}

Result<std::vector<std::uint32_t>, std::string> parallel_node_scan(
    const ScanContext& context, std::span<const std::uint32_t> candidates,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels) {
  if (!node_scan_goes_parallel(context, candidates, conditions)) {
    const ScanStop stop(context.deadline, context.cancel);
    return node_scan_chunk(context, candidates, conditions, extra_labels,
                           [&](std::size_t i) { return stop.poll(i); });
  }

  // Four chunks per worker of the pool the caller belongs to, counted before entering the pool.
  const std::size_t workers = current_pool_concurrency();
  // Both divisions round up. With 8 workers and 10,000 candidates, 10,031 / 32 gives chunks of
  // 313, and 10,312 / 313 gives 32 chunks, the last holding the remaining 297.
  const std::size_t chunk_size =
      std::max<std::size_t>(1, (candidates.size() + 4 * workers - 1) / (4 * workers));
  const std::size_t chunks = (candidates.size() + chunk_size - 1) / chunk_size;
  ParallelRegion region(context.deadline, context.cancel, kNodeScanTimedOut);
  // Sized before the region starts: each chunk writes only its own slot, so the workers need no
  // lock and the chunk order survives whichever finishes first.
  std::vector<std::vector<std::uint32_t>> kept(chunks);
  region_run(region, chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t chunk = first; chunk < last; ++chunk) {
      const std::size_t begin = chunk * chunk_size;
      // The last chunk is usually shorter, so its length is cut to what remains.
      const auto part = candidates.subspan(begin, std::min(chunk_size, candidates.size() - begin));
      auto matched = node_scan_chunk(context, part, conditions, extra_labels, [&](std::size_t i) {
        return region.check(i, CheckRule::Every4096th);
      });
      if (!matched) {
        // A stop reported by the check and a failed property read both arrive here as the chunk's
        // error; the region keeps it for the caller.
        region.record_error(std::move(matched).error());
        return;
      }
      kept[chunk] = std::move(*matched);
    }
  });
  // Tested before merging, so a stopped scan returns its message and never a partial list.
  if (region.stopped()) return std::unexpected(region.message());

  std::size_t total = 0;
  for (const auto& part : kept) total += part.size();
  std::vector<std::uint32_t> out;
  out.reserve(total);
  // Joining the slots in chunk order gives the same list as the scan on one thread; the sum above
  // lets it be allocated once.
  for (const auto& part : kept) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tarnel::engine::cypher
