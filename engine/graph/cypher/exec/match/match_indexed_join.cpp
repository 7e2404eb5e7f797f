/*
 * Joins incoming rows to the nodes of one type through a hash table keyed by property value.
 * Preparation checks the pattern's shape, reads the property of each node of the type once and
 * groups the node ids by value. Each row then yields a probe value, and each node filed under it
 * becomes one joined row. Both steps read node properties through the same helper, so stored and
 * probed values are obtained alike. The table is not refreshed between rows: it holds the values
 * found at preparation.
 */
#include "engine/graph/cypher/exec/match/match_indexed_join.h"

#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using C = PropertyCondition;

// The property `name` of the node; Null when absent, none when the node does not resolve.
Result<std::optional<Value>, EngineError> node_value(const DirGraph& graph, std::uint32_t node,
                                                     std::string_view name) {
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return std::optional<Value>();
  auto value = node_property_value_by_name(*view, name, InternedKey::of(name), graph);
  if (!value) return std::unexpected(std::move(value).error());
  return std::optional<Value>(std::move(*value));
}

}  // namespace

// An empty result is not a failure: it says the pattern does not qualify, while errors come only
// from reading a property.
Result<std::optional<IndexedJoinEntry>, EngineError> prepare_indexed_join(
    const CypherExecutor& executor, const Pattern& pattern) {
  const std::optional<IndexedJoinEntry> none;
  if (pattern.elements.size() != 1) return none;
  const NodePattern* node = pattern.elements.front().node();
  if (node == nullptr || !node->node_type || !node->extra_labels.empty() || node->alt_labels) {
    return none;
  }
  if (!node->variable || !node->properties || node->properties->size() != 1) return none;
  const auto& [key, condition] = *node->properties->begin();
  const DirGraph& graph = executor.graph();
  // The test uses the resolved name, so a key that resolves to id or title is turned away however
  // the query spells it.
  const std::string_view canonical = canonical_property_name(graph, *node->node_type, key);
  if (canonical == "id" || canonical == "title") return none;
  IndexedJoinEntry entry;
  if (const auto* var = std::get_if<C::EqualsVar>(&condition.kind)) {
    entry.source = *var;
  } else if (const auto* prop = std::get_if<C::EqualsNodeProp>(&condition.kind)) {
    entry.source = *prop;
  } else {
    return none;
  }
  if (has_property_index(graph, *node->node_type, key)) return none;
  const std::vector<std::uint32_t> nodes = nodes_of_type(graph, *node->node_type);
  if (nodes.empty()) return none;

  entry.variable = *node->variable;
  entry.index.reserve(nodes.size());
  for (const std::uint32_t n : nodes) {
    TARNEL_TRY(std::optional<Value> value, node_value(graph, n, key));
    // Null equals nothing in a Cypher equality, so nodes with a null or absent property stay out
    // of the table.
    if (!value || value->is_null()) continue;
    // Ids are appended in scan order: nodes 4, 7 and 9 with the values "x", "y" and "x" give "x"
    // the list 4, 9.
    entry.index[std::move(*value)].push_back(n);
  }
  return std::optional<IndexedJoinEntry>(std::move(entry));
}

Status<EngineError> indexed_join_row(const CypherExecutor& executor, const IndexedJoinEntry& entry,
                                     const WorkingRow& row, std::vector<WorkingRow>& out,
                                     std::uint64_t& checks) {
  std::optional<Value> probe;
  if (const auto* var = std::get_if<C::EqualsVar>(&entry.source)) {
    if (const Value* value = row.row.projected_value(var->name)) probe = *value;
  } else {
    const auto& prop = std::get<C::EqualsNodeProp>(entry.source);
    if (const std::uint32_t* node = row.row.node_binding(prop.var)) {
      TARNEL_TRY(probe, node_value(executor.graph(), *node, prop.prop));
    }
  }
  // A missing variable, an unbound node or a null value joins nothing, which is success with no
  // rows added.
  if (!probe || probe->is_null()) return {};
  const auto found = entry.index.find(*probe);
  if (found == entry.index.end()) return {};
  for (const std::uint32_t node : found->second) {
    if (auto stop = check_deadline_or_cancel(executor, checks++)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    // Checked before the copy is made, against all rows gathered in `out`, including those of
    // earlier calls. On refusal the rows already appended stay there.
    if (auto error =
            budget_check_rows(*executor.work_budget, out.size(), 1, "MATCH indexed join")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    WorkingRow joined{clone_binding_row(row.row), row.used_edges};
    bindings_insert_node(joined.row.node_bindings, entry.variable, node);
    out.push_back(std::move(joined));
  }
  return {};
}

}  // namespace tarnel::engine::cypher
