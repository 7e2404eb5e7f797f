#include "engine/graph/cypher/exec/match/node_filter.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/match/column_filter.h"
#include "engine/graph/cypher/exec/match/column_filter_plan.h"
#include "engine/graph/cypher/exec/match/column_row_test.h"
#include "engine/graph/cypher/exec/match/property_filter.h"
#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher {
namespace {

// `node_matches_pattern` for a caller that holds the arena's read scope.
Result<bool, std::string> matches_in_scope(const ScanContext& context, std::uint32_t node,
                                           const PropertyConditions& conditions) {
  const DirGraph& graph = *context.graph;
  NodeRecord scratch;
  const std::optional<NodeView> view = storage_view_node(graph.backend, node, scratch);
  if (!view) return false;
  auto type_name = graph.interner.resolve(view->record->node_type);
  if (!type_name) return std::unexpected(fmt_engine_error(type_name.error()));
  for (const auto& [name, condition] : conditions) {
    const std::string_view canonical = canonical_property_name(graph, *type_name, name);
    if (!node_matches_property_filter(context.params, *view, *type_name, canonical,
                                      InternedKey::of(canonical), condition)) {
      return false;
    }
  }
  return true;
}

// The members of an IN condition whose list holds at most eight texts and nothing else (the
// size from which its set carries an index); none for any other condition.
std::optional<std::vector<std::string_view>> text_members_of(const PropertyCondition& condition) {
  const auto* in = std::get_if<PropertyCondition::In>(&condition.kind);
  if (in == nullptr || in->set.index || in->set.values.empty() || in->set.values.size() > 8) {
    return std::nullopt;
  }
  std::vector<std::string_view> texts;
  for (const Value& member : in->set.values) {
    if (member.kind() != ValueKind::String) return std::nullopt;
    texts.push_back(member.as_string());
  }
  return texts;
}

// A plan with, per condition, the texts of an IN condition that is tested on the text in place.
struct NodeScanPlan {
  ColumnFilterPlan columns;
  std::vector<std::optional<std::vector<std::string_view>>> text_members;
};

std::optional<NodeScanPlan> node_scan_plan(const DirGraph& graph, InternedKey type,
                                           const PropertyConditions& conditions) {
  auto columns = column_filter_plan(graph, type, conditions);
  if (!columns) return std::nullopt;
  NodeScanPlan plan{std::move(*columns), {}};
  for (const PlannedCondition& planned : plan.columns.conditions) {
    plan.text_members.push_back(text_members_of(*planned.condition));
  }
  return plan;
}

// Every condition of the plan, in its order, on the node behind `view`. A node's value is in a
// list of texts only when it is a text equal to one of them (a value of another kind never
// equals a text), so such a test reads the text in place.
bool matches_planned(const ScanContext& context, const NodeView& view, const NodeScanPlan& plan) {
  const auto& conditions = plan.columns.conditions;
  for (std::size_t c = 0; c < conditions.size(); ++c) {
    const PlannedCondition& planned = conditions[c];
    if (const auto& texts = plan.text_members[c]) {
      if (view.record == nullptr) return false;
      const StrLookup found =
          node_view_property_str(view, plan.columns.type_name, planned.name, planned.key);
      if (found.kind != StrLookup::Kind::Borrowed && found.kind != StrLookup::Kind::Owned) {
        return false;
      }
      const std::string_view text = found.text();
      if (std::none_of(texts->begin(), texts->end(), [&](std::string_view member) {
            return string_equals_lenient(text, member);
          })) {
        return false;
      }
      continue;
    }
    if (!node_matches_property_filter(context.params, view, plan.columns.type_name, planned.name,
                                      planned.key, *planned.condition)) {
      return false;
    }
  }
  return true;
}

bool carries_labels(const DirGraph& graph, std::uint32_t node,
                    std::span<const InternedKey> extra_labels) {
  return std::all_of(extra_labels.begin(), extra_labels.end(),
                     [&](InternedKey label) { return node_has_type(graph, node, label); });
}

// The property test of a disk graph's chunk: each node's type and row come straight from its
// slot, and the plan of the last type met (with its row test compiled where the columns allow)
// decides the row; a node the columns leave undecided, or of a type without accessors, is viewed
// and tested as the general scan tests it.
template <class Check>
Result<std::vector<std::uint32_t>, std::string> disk_node_scan_chunk(
    const ScanContext& context, const DiskGraph& disk, std::span<const std::uint32_t> nodes,
    const PropertyConditions& conditions, Check&& check) {
  const DirGraph& graph = *context.graph;
  std::optional<std::uint64_t> plan_type;
  std::optional<NodeScanPlan> plan;
  std::optional<CompiledRowTest> compiled;
  std::vector<std::uint32_t> kept;
  NodeRecord scratch;  // a node's record for the general test, put together per node
  const std::uint64_t bound = disk.node_bound();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto error = check(i)) return std::unexpected(std::move(*error));
    const std::uint32_t node = nodes[i];
    if (node >= bound) continue;
    const NodeSlot slot = disk_node_slot(disk, node);
    if (!slot.is_live()) continue;
    if (plan_type != slot.node_type) {
      plan_type = slot.node_type;
      plan = node_scan_plan(graph, InternedKey(slot.node_type), conditions);
      compiled.reset();
      if (plan && plan->columns.accessors) compiled = compile_row_test(plan->columns);
    }
    if (!plan) continue;
    if (plan->columns.accessors && plan->columns.store != nullptr) {
      // A disk node's record has no id or title of its own: its type's columns hold them.
      const std::uint8_t answer =
          compiled ? compiled_row_match(*compiled, slot.row)
                   : column_filter_match_node(plan->columns, ValueKind::Null, ValueKind::Null,
                                              slot.row, context.params);
      if (answer == kColumnNoMatch) continue;
      if (answer == kColumnMatch) {
        kept.push_back(node);
        continue;
      }
    }
    const std::optional<NodeView> view = storage_view_node(graph.backend, node, scratch);
    if (!view) continue;
    if (!matches_planned(context, *view, *plan)) continue;
    kept.push_back(node);
  }
  return kept;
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
  const auto scope = arena_begin_read(graph.backend);
  if (test_properties && extra_labels.empty()) {
    if (const DiskGraph* disk = backend_disk_graph(graph.backend)) {
      return disk_node_scan_chunk(context, *disk, nodes, *conditions, check);
    }
  }
  std::optional<InternedKey> plan_key;
  std::optional<NodeScanPlan> plan;
  std::optional<CompiledRowTest> compiled;  // of the plan's row test, where it compiles
  std::vector<std::uint32_t> kept;
  NodeRecord scratch;  // a disk node's record, put together per node and never retained
  // The plan (and compiled test) of the node type met, made when the type changes.
  const auto refresh_plan = [&](InternedKey type) {
    if (plan_key == type) return;
    plan_key = type;
    plan = node_scan_plan(graph, type, *conditions);
    compiled.reset();
    if (plan) compiled = compile_row_test(plan->columns);
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto error = check(i)) return std::unexpected(std::move(*error));
    const std::uint32_t node = nodes[i];
    // A deleted or vacant index never matches, with or without conditions.
    if (!test_properties) {
      if (!backend_node_type(graph.backend, node)) continue;
      if (!carries_labels(graph, node, extra_labels)) continue;
      kept.push_back(node);
      continue;
    }
    if (extra_labels.empty()) {
      // A columnar node is tested on its row straight from its slot's record, which is had
      // exactly when the node is live.
      const NodeRecord* record = backend_node_slot(graph.backend, node);
      if (record == nullptr) continue;
      refresh_plan(record->node_type);
      if (!plan) continue;
      if (compiled && record->row()) {
        const std::uint8_t answer = compiled_row_match(*compiled, *record->row());
        if (answer == kColumnNoMatch) continue;
        if (answer == kColumnMatch) {
          kept.push_back(node);
          continue;
        }
      }
    }
    // The view is had exactly when the node is live, and carries its type.
    const std::optional<NodeView> view = storage_view_node(graph.backend, node, scratch);
    if (!view) continue;
    const InternedKey type = view->record->node_type;
    if (!carries_labels(graph, node, extra_labels)) continue;
    refresh_plan(type);
    if (!plan) continue;
    // A columnar node of a type whose columns decide every condition is tested on its row (a
    // compiled test reads no id or title, so the record's own ones do not matter).
    if ((compiled || plan->columns.accessors) && view->record->row()) {
      const std::uint8_t answer =
          compiled ? compiled_row_match(*compiled, *view->record->row())
                   : column_filter_match_node(plan->columns, view->record->id().kind(),
                                              view->record->title().kind(), *view->record->row(),
                                              context.params);
      if (answer == kColumnNoMatch) continue;
      if (answer == kColumnMatch) {
        kept.push_back(node);
        continue;
      }
    }
    if (!matches_planned(context, *view, *plan)) continue;
    kept.push_back(node);
  }
  return kept;
}

}  // namespace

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
  const NodeRecord* record = backend_node_slot(graph.backend, candidates.front());
  if (record == nullptr) return kNodeScanThresholdGeneral;
  const auto plan = column_filter_plan(graph, record->node_type, *conditions);
  return plan && plan->accessors ? kNodeScanThreshold : kNodeScanThresholdGeneral;
}

}  // namespace

bool node_scan_goes_parallel(const ScanContext& context, std::span<const std::uint32_t> candidates,
                             const PropertyConditions* conditions) {
  if (!context.parallel || candidates.empty()) return false;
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
  const std::size_t chunk_size =
      std::max<std::size_t>(1, (candidates.size() + 4 * workers - 1) / (4 * workers));
  return par_scan_node_chunks(context, candidates, chunk_size, conditions, extra_labels);
}

Result<std::vector<std::uint32_t>, std::string> par_scan_node_chunks(
    const ScanContext& context, std::span<const std::uint32_t> candidates, std::size_t chunk_size,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels) {
  chunk_size = std::max<std::size_t>(1, chunk_size);
  const std::size_t chunks = (candidates.size() + chunk_size - 1) / chunk_size;
  ParallelRegion region(context.deadline, context.cancel, kNodeScanTimedOut);
  std::vector<std::vector<std::uint32_t>> kept(chunks);
  region_run(region, chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t chunk = first; chunk < last; ++chunk) {
      const std::size_t begin = chunk * chunk_size;
      const auto part = candidates.subspan(begin, std::min(chunk_size, candidates.size() - begin));
      auto matched = node_scan_chunk(context, part, conditions, extra_labels, [&](std::size_t i) {
        return region.check(i, CheckRule::Every4096th);
      });
      if (!matched) {
        region.record_error(std::move(matched).error());
        return;
      }
      kept[chunk] = std::move(*matched);
    }
  });
  if (region.stopped()) return std::unexpected(region.message());

  std::size_t total = 0;
  for (const auto& part : kept) total += part.size();
  std::vector<std::uint32_t> out;
  out.reserve(total);
  for (const auto& part : kept) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tarnel::engine::cypher
