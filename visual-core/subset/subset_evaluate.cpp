/*
 * Evaluates filters over the node instances of a slot table and builds a snapshot of visible
 * nodes, visible edge ids, counts and distributions. Each filter is prepared once, then every
 * instance is tested against every filter, giving a match matrix and a failure count per instance.
 * Visibility is derived from those results without reading cells again: once with all filters for
 * the final view, and once per enabled field filter with that filter left out, to select the nodes
 * its distribution counts. Relation and isolation filters pass every node in the matrix and act
 * later, on the edges.
 */
#include "visual-core/subset/subset_evaluate.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/query_cells/node_field_cell.h"
#include "visual-core/session/work_stop.h"
#include "visual-core/subset/subset_field_cell.h"
#include "visual-core/subset/subset_validate.h"
#include "visual-core/subset/typed_value_numbers.h"

namespace tarnel::visual {

namespace {

// Instance indexes are never negative, so -1 cannot be mistaken for one.
constexpr std::int32_t kSubsetNoInstance = -1;

// Where a field filter reads its cells: a property by name, or a derived column looked up once
// (null when the calculation is gone).
struct SubsetFieldSource {
  const FieldRef* field = nullptr;
  const DerivedColumn* column = nullptr;

  [[nodiscard]] RecordCell read(const engine::DirGraph& graph, std::uint32_t node) const {
    if (const auto* property = field->as<FieldRef::Property>()) {
      return node_field_cell(graph, node, property->name);
    }
    return derived_column_cell(column, node);
  }
};

// A filter prepared for evaluation: its field source and numeric bounds, read once.
struct SubsetPreparedFilter {
  const SubsetFilter* filter = nullptr;
  // Empty for type, relation and isolation filters; `subset_instance_result` dereferences it
  // without a check for the other kinds.
  std::optional<SubsetFieldSource> source;
  std::optional<TypedNumber> min;
  std::optional<TypedNumber> max;
};

// The pointer refers into `predicate` and lives no longer than it. A new predicate kind that reads
// a field must be listed here, because `subset_instance_result` sends every kind it does not name
// down the path that needs a source.
const FieldRef* subset_filter_field(const SubsetPredicate& predicate) {
  return std::visit(
      [](const auto& p) -> const FieldRef* {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, SubsetPredicate::Category> ||
                      std::is_same_v<P, SubsetPredicate::NumericRange> ||
                      std::is_same_v<P, SubsetPredicate::Missing>) {
          return &p.field;
        } else {
          return nullptr;
        }
      },
      predicate.kind);
}

SubsetPreparedFilter subset_prepare(const SubsetFilter& filter,
                                    const DerivedColumnValues& derived) {
  SubsetPreparedFilter prepared{&filter, std::nullopt, std::nullopt, std::nullopt};
  if (const FieldRef* field = subset_filter_field(filter.predicate)) {
    SubsetFieldSource source{field, nullptr};
    if (const auto* d = field->as<FieldRef::Derived>())
      source.column = derived_column_find(derived, *d);
    prepared.source = source;
  }
  if (const auto* range = std::get_if<SubsetPredicate::NumericRange>(&filter.predicate.kind)) {
    if (range->min) prepared.min = typed_value_as_number(*range->min);
    if (range->max) prepared.max = typed_value_as_number(*range->max);
  }
  return prepared;
}

bool subset_name_listed(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An unavailable or truncated cell fails whatever the flags say; only null and missing can be let
// in.
bool subset_state_flag(const RecordCell& cell, bool include_null, bool include_missing) {
  if (cell.state() == RecordCellState::Null) return include_null;
  if (cell.state() == RecordCellState::Missing) return include_missing;
  return false;
}

// Both bounds are inclusive and an empty one leaves its side open: for 10 to 20, the values 10 and
// 20 match and 20.5 does not. A value that is not a number, or not comparable with a bound, fails.
bool subset_numeric_match(const SubsetPreparedFilter& prepared, const TypedValue& value) {
  const std::optional<TypedNumber> number = typed_value_as_number(value);
  if (!number) return false;
  if (prepared.min) {
    const NumericOrder order = typed_number_cmp(*number, *prepared.min);
    if (order == NumericOrder::Less || order == NumericOrder::NotComparable) return false;
  }
  if (!prepared.max) return true;
  const NumericOrder order = typed_number_cmp(*number, *prepared.max);
  return order == NumericOrder::Less || order == NumericOrder::Equal;
}

bool subset_instance_result(const engine::DirGraph& graph, const SubsetPreparedFilter& prepared,
                            const SubsetInstance& instance) {
  const SubsetFilter& filter = *prepared.filter;
  // A disabled filter counts as matched, so it adds no failure and hides nothing.
  if (!filter.enabled) return true;
  return std::visit(
      [&](const auto& p) -> bool {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, SubsetPredicate::Type>) {
          return subset_name_listed(p.node_types, instance.node_type);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::Relation> ||
                             std::is_same_v<P, SubsetPredicate::HideIsolated>) {
          // These two depend on edges, so they pass every node here and take effect in
          // `subset_visible_set`.
          return true;
        } else {
          const RecordCell cell = prepared.source->read(graph, instance.node);
          if (const auto* value = cell.as<RecordCell::Value>()) {
            if constexpr (std::is_same_v<P, SubsetPredicate::Category>) {
              return std::any_of(p.values.begin(), p.values.end(), [&](const TypedValue& wanted) {
                return typed_value_eq(value->value, wanted);
              });
            } else if constexpr (std::is_same_v<P, SubsetPredicate::NumericRange>) {
              return subset_numeric_match(prepared, value->value);
            } else {
              // The missing-value predicate: a node that has a value never matches it.
              return false;
            }
          }
          return subset_state_flag(cell, p.include_null, p.include_missing);
        }
      },
      filter.predicate.kind);
}

// The refusal of a passed deadline, else of a set stop flag; none while the work may go on.
std::optional<std::unexpected<CoreError>> subset_stop_refusal(const engine::CallDeadline& stop) {
  if (stop.deadline.passed()) {
    return std::unexpected(CoreError::request(std::string(kSubsetDeadlinePassed)));
  }
  if (work_cancelled(stop)) {
    return std::unexpected(CoreError::request(std::string(kWorkCancelledText)));
  }
  return std::nullopt;
}

// Adds one cell to a distribution (its input and match counts are the caller's).
void subset_distribution_add(SubsetDistribution& distribution, std::optional<TypedNumber>& min,
                             std::optional<TypedNumber>& max, const RecordCell& cell) {
  switch (cell.state()) {
    case RecordCellState::Null:
      ++distribution.null;
      return;
    case RecordCellState::Missing:
      ++distribution.missing;
      return;
    case RecordCellState::Unavailable:
    case RecordCellState::Truncated:
      ++distribution.unavailable;
      return;
    case RecordCellState::Value:
      break;
  }
  const TypedValue& value = cell.as<RecordCell::Value>()->value;
  if (const std::optional<TypedNumber> number = typed_value_as_number(value)) {
    // The numeric form is kept beside the original value so that later cells compare without
    // converting it again. Only a strictly smaller or greater number replaces it, so the first of
    // several equal values stays: 5, 3, 8 gives minimum 3 and maximum 8.
    if (!min || typed_number_cmp(*number, *min) == NumericOrder::Less) {
      min = number;
      distribution.min = value;
    }
    if (!max || typed_number_cmp(*number, *max) == NumericOrder::Greater) {
      max = number;
      distribution.max = value;
    }
  }
  for (DistributionCategory& category : distribution.categories) {
    if (typed_value_eq(category.value, value)) {
      ++category.count;
      return;
    }
  }
  // Once the list is full, listed values still gain counts, but an unlisted one goes to
  // `other_values`. That counts cells, not distinct values: two cells with the same unlisted value
  // add 2.
  if (distribution.categories.size() < kSubsetMaxCategories) {
    distribution.categories.push_back(DistributionCategory{value, 1});
  } else {
    ++distribution.other_values;
  }
}

}  // namespace

// Instances come out in ascending slot order, which later fixes the order of the visible nodes.
// The type name is a view, not a copy, so the slot table must outlive the result.
std::vector<SubsetInstance> subset_instances(const SlotTable& slots) {
  std::vector<SubsetInstance> instances;
  instances.reserve(slots.node_slots.size());
  for (std::size_t slot = 0; slot < slots.entries.size(); ++slot) {
    if (const auto* node = slots.entries[slot].as<SlotEntry::Node>()) {
      instances.push_back(SubsetInstance{static_cast<std::uint32_t>(slot), node->node,
                                         std::string_view(node->node_type)});
    }
  }
  return instances;
}

// `results` must come from the same instances and filters in the same order, since both are
// addressed by index. Nodes are decided first, then edges between visible nodes, then isolation,
// which needs the surviving edges.
SubsetVisibleSet subset_visible_set(std::span<const SubsetInstance> instances,
                                    const SubsetResults& results, std::span<const ViewEdge> edges,
                                    std::span<const SubsetFilter> filters,
                                    std::optional<std::size_t> left_out) {
  SubsetVisibleSet out;
  out.visible.assign(instances.size(), 0);
  std::uint32_t highest_slot = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    highest_slot = std::max(highest_slot, instances[i].slot);
    std::uint32_t failures = results.failures[i];
    // Takes back the failure that the left-out filter caused. A node failing only filter 1 has one
    // failure: leaving out 1 brings it to 0 and shows it, leaving out 0 keeps it hidden. The count
    // cannot go below zero, as each mismatch was counted.
    if (left_out && !results.matched(i, *left_out)) --failures;
    out.visible[i] = failures == 0 ? 1 : 0;
  }
  // Maps a slot back to its instance index: instances at slots 2 and 5 give six entries, -1, -1,
  // 0, -1, -1, 1. With no instances the map is empty and every edge end is refused by the bound
  // check.
  std::vector<std::int32_t> instance_of_slot(instances.empty() ? 0 : highest_slot + 1,
                                             kSubsetNoInstance);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    instance_of_slot[instances[i].slot] = static_cast<std::int32_t>(i);
  }
  const auto candidate = [&](std::uint32_t slot) {
    if (slot >= instance_of_slot.size()) return false;
    const std::int32_t i = instance_of_slot[slot];
    return i != kSubsetNoInstance && out.visible[static_cast<std::size_t>(i)] != 0;
  };

  std::vector<const SubsetPredicate::Relation*> relations;
  bool hide_isolated = false;
  for (std::size_t f = 0; f < filters.size(); ++f) {
    if (!filters[f].enabled || (left_out && *left_out == f)) continue;
    const auto& kind = filters[f].predicate.kind;
    if (const auto* relation = std::get_if<SubsetPredicate::Relation>(&kind)) {
      relations.push_back(relation);
    } else if (std::holds_alternative<SubsetPredicate::HideIsolated>(kind)) {
      hide_isolated = true;
    }
  }

  for (std::size_t e = 0; e < edges.size(); ++e) {
    const ViewEdge& edge = edges[e];
    if (edge.meta || !candidate(edge.source_slot) || !candidate(edge.target_slot)) continue;
    // Several relation filters intersect: lists {A, B} and {B, C} keep only edges named B. With no
    // relation filter every name passes.
    const bool named = std::all_of(relations.begin(), relations.end(), [&](const auto* relation) {
      return subset_name_listed(relation->names, edge.name);
    });
    if (named) out.edges.push_back(e);
  }

  // One pass is enough: both ends of every kept edge are touched, so hiding the other nodes cannot
  // remove an edge. A self-loop is enough to keep its node.
  if (hide_isolated) {
    std::vector<std::uint8_t> touched(instances.size(), 0);
    for (const std::size_t e : out.edges) {
      touched[static_cast<std::size_t>(instance_of_slot[edges[e].source_slot])] = 1;
      touched[static_cast<std::size_t>(instance_of_slot[edges[e].target_slot])] = 1;
    }
    for (std::size_t i = 0; i < instances.size(); ++i) out.visible[i] &= touched[i];
  }
  return out;
}

std::expected<SubsetSnapshot, CoreError> subset_evaluate(const engine::DirGraph& graph,
                                                         const SlotTable& slots,
                                                         std::span<const SubsetFilter> filters,
                                                         const DerivedColumnValues& derived,
                                                         std::string_view generation,
                                                         const engine::CallDeadline& deadline) {
  if (auto valid = subset_validate_filters(filters); !valid) {
    return std::unexpected(std::move(valid).error());
  }
  // Disk records stay valid only while a read scope is open; one scope covers every cell read.
  const auto read_scope = view_read_scope(graph);

  const std::vector<SubsetInstance> instances = subset_instances(slots);
  std::vector<SubsetPreparedFilter> prepared;
  prepared.reserve(filters.size());
  for (const SubsetFilter& filter : filters) prepared.push_back(subset_prepare(filter, derived));

  SubsetResults results;
  results.filter_count = filters.size();
  // One row per instance: with 3 filters, instance 2 and filter 1 share cell 2 * 3 + 1 = 7.
  results.matches.assign(instances.size() * filters.size(), 0);
  results.failures.assign(instances.size(), 0);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    // Checked once per instance; a refusal discards the work and returns no partial snapshot.
    if (auto refused = subset_stop_refusal(deadline)) return *refused;
    for (std::size_t f = 0; f < prepared.size(); ++f) {
      const bool matched = subset_instance_result(graph, prepared[f], instances[i]);
      results.matches[i * filters.size() + f] = matched ? 1 : 0;
      if (!matched) ++results.failures[i];
    }
  }

  SubsetSnapshot snapshot;
  snapshot.predicates.assign(filters.begin(), filters.end());
  snapshot.counts.loaded_nodes = static_cast<std::uint32_t>(instances.size());
  snapshot.counts.loaded_edges = static_cast<std::uint32_t>(std::count_if(
      slots.edges.begin(), slots.edges.end(), [](const ViewEdge& e) { return !e.meta; }));

  const SubsetVisibleSet visible =
      subset_visible_set(instances, results, slots.edges, filters, std::nullopt);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (visible.visible[i] != 0) {
      snapshot.visible_nodes.push_back(NodeHandle{std::string(generation), instances[i].node});
    }
  }
  for (const std::size_t e : visible.edges) {
    // An edge without an id is not listed, and `visible_edges` below counts the listed ids.
    if (const auto& id = slots.edges[e].edge_id) snapshot.visible_edge_ids.push_back(*id);
  }
  snapshot.counts.visible_nodes = static_cast<std::uint32_t>(snapshot.visible_nodes.size());
  snapshot.counts.visible_edges = static_cast<std::uint32_t>(snapshot.visible_edge_ids.size());

  for (std::size_t f = 0; f < prepared.size(); ++f) {
    // Disabled filters and those without a field get no distribution, so entries pair with filters
    // by id, not by position.
    if (!filters[f].enabled || !prepared[f].source) continue;
    // With its own filter left out, the distribution also counts values that filter rejects, while
    // all other enabled filters still apply.
    const SubsetVisibleSet input = subset_visible_set(instances, results, slots.edges, filters, f);
    SubsetDistribution distribution;
    distribution.id = filters[f].id;
    distribution.scope = std::string(kSubsetDistributionScope);
    std::optional<TypedNumber> min;
    std::optional<TypedNumber> max;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (input.visible[i] == 0) continue;
      if (auto refused = subset_stop_refusal(deadline)) return *refused;
      ++distribution.input_nodes;
      if (results.matched(i, f)) ++distribution.matching_nodes;
      // Every input node adds exactly one cell, so the null, missing, unavailable, category and
      // other counts sum to `input_nodes`.
      subset_distribution_add(distribution, min, max,
                              prepared[f].source->read(graph, instances[i].node));
    }
    snapshot.distributions.push_back(std::move(distribution));
  }
  return snapshot;
}

}  // namespace tarnel::visual
