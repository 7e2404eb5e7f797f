/*
 * Replaces conditions that name a variable of the current row with conditions on plain values, so
 * that matching can go on without the row. A copy of the pattern's elements is walked, and each
 * such condition becomes an equality with the value found, or a membership test on an empty set
 * when there is none. A separate test tells callers beforehand whether a pattern needs this work.
 * One small reader of a config option stands apart from the rest.
 */
#include "engine/graph/cypher/exec/match/row_conditions.h"

#include <algorithm>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using C = PropertyCondition;

// Property `prop` of the node, Null when absent; none when the node does not exist.
Result<std::optional<Value>, EngineError> stored_node_property(const DirGraph& graph,
                                                               std::uint32_t node,
                                                               std::string_view prop) {
  const auto view = storage_resolve_node(graph.backend, node);
  if (!view) return std::optional<Value>();
  auto value = node_property_value(*view, prop, graph);
  if (!value) return std::unexpected(std::move(value).error());
  return std::optional<Value>(std::move(*value));
}

Result<std::optional<Value>, EngineError> node_prop_value(const DirGraph& graph,
                                                          const ResultRow& row,
                                                          const C::EqualsNodeProp& c) {
  if (const std::uint32_t* node = row.node_binding(c.var)) {
    auto value = stored_node_property(graph, *node, c.prop);
    // A node that still exists settles the lookup even if the property is Null, and so does an
    // error. Only a node that no longer resolves falls through to a projected value of the same
    // name.
    if (!value || value->has_value()) return value;
  }
  const Value* projected = row.projected_value(c.var);
  if (projected == nullptr) return std::optional<Value>();
  // A map or a materialised node is read from the value the row holds, so a projected `{name:
  // "Ada"}` read at `name` gives "Ada". A node reference has only an index and goes back to
  // storage. Other kinds supply nothing.
  switch (projected->kind()) {
    case ValueKind::Map:
      if (const Value* v = prop_map_lookup(projected->as_map(), c.prop)) return *v;
      return std::optional<Value>();
    case ValueKind::Node:
      if (const Value* v = prop_map_lookup(projected->as_node().properties, c.prop)) return *v;
      return std::optional<Value>();
    case ValueKind::NodeRef:
      return stored_node_property(graph, projected->as_node_ref(), c.prop);
    default:
      return std::optional<Value>();
  }
}

PropertyCondition bound_or_nothing(std::optional<Value> value) {
  // The condition must go on rejecting nodes when its value is missing; dropping it would let
  // every node through.
  if (!value || value->is_null()) return C::In{};
  return C::Equals{std::move(*value)};
}

Result<void, EngineError> bind_properties(std::optional<PropertyConditions>& properties,
                                          const DirGraph& graph, const ResultRow& row) {
  if (!properties) return {};
  for (auto& [name, condition] : *properties) {
    if (const auto* var = std::get_if<C::EqualsVar>(&condition.kind)) {
      const Value* v = row.projected_value(var->name);
      // `var` and `node_prop` point into `condition`, so the new condition has to be built in full
      // before the assignment destroys what they refer to.
      condition = bound_or_nothing(v ? std::optional<Value>(*v) : std::nullopt);
    } else if (const auto* node_prop = std::get_if<C::EqualsNodeProp>(&condition.kind)) {
      auto v = node_prop_value(graph, row, *node_prop);
      // Conditions already rewritten stay rewritten on failure, which does no harm because the
      // caller discards its copy.
      if (!v) return std::unexpected(std::move(v).error());
      condition = bound_or_nothing(std::move(*v));
    }
  }
  return {};
}

bool reads_the_row(const std::optional<PropertyConditions>& conditions) {
  if (!conditions) return false;
  // These two kinds must stay the same as those `bind_properties` rewrites; one missing here would
  // reach the matcher unbound and hold for nothing.
  return std::any_of(conditions->begin(), conditions->end(), [](const auto& entry) {
    return std::holds_alternative<C::EqualsVar>(entry.second.kind) ||
           std::holds_alternative<C::EqualsNodeProp>(entry.second.kind);
  });
}

}  // namespace

bool pattern_reads_row(const std::vector<PatternElement>& elements) {
  return std::any_of(elements.begin(), elements.end(), [](const PatternElement& element) {
    if (const NodePattern* node = element.node()) return reads_the_row(node->properties);
    return reads_the_row(element.edge()->properties);
  });
}

Result<std::vector<PatternElement>, EngineError> bind_pattern_conditions(
    const std::vector<PatternElement>& elements, const DirGraph& graph, const ResultRow& row) {
  std::vector<PatternElement> out = elements;
  // The scope lives until the function returns, so all property reads of the loop fall within it.
  const auto scope = arena_begin_read(graph.backend);
  for (PatternElement& element : out) {
    auto& properties = element.node() ? element.node()->properties : element.edge()->properties;
    if (auto bound = bind_properties(properties, graph, row); !bound) {
      return std::unexpected(std::move(bound).error());
    }
  }
  return out;
}

std::optional<std::int64_t> read_sample_size_option(const PropMap& config) {
  const Value* v = prop_map_lookup(config, "sample_size");
  // The sign is not checked: 0 and negative numbers are returned as given, while a text "100"
  // reads as no option.
  if (v == nullptr || v->kind() != ValueKind::Int64) return std::nullopt;
  return v->as_int64();
}

}  // namespace tarnel::engine::cypher
