/*
 * Works out which nodes are already fixed before a pattern is matched for a row, so that the
 * matcher starts from them. Sources are consulted in order of precedence: the row's node bindings,
 * projected nodes, the ends of known relationships, then the clause's anchors. Each adds only
 * names still unbound, and the binding list is copied only once there is something to add.
 */
#include "engine/graph/cypher/exec/match/match_row_bindings.h"

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/match/row_node_properties.h"

namespace tarnel::engine::cypher {

ResultRow clone_binding_row(const ResultRow& row) {
  // Values are immutable once built (property maps change by copy on write), so copying the
  // lists leaves nothing the copy and the row could change in each other.
  ResultRow copy;
  // Copied list by list: a list added to ResultRow must be added here too, or copied rows lose it.
  copy.node_bindings = row.node_bindings;
  copy.edge_bindings = row.edge_bindings;
  copy.path_bindings = row.path_bindings;
  copy.projected = row.projected;
  return copy;
}

std::optional<Bindings<std::uint32_t>> merge_node_anchors(
    std::span<const NodeAnchor> anchors, const Bindings<std::uint32_t>& row_nodes) {
  std::optional<Bindings<std::uint32_t>> merged;
  for (const auto& [name, node] : anchors) {
    if (bindings_get_node(row_nodes, name) != nullptr) continue;
    if (!merged) merged = row_nodes;
    // The first anchor of a repeated name wins. A row with a = 1 and the anchors a = 5, b = 2, b =
    // 3 gives a = 1, b = 2.
    if (bindings_get_node(*merged, name) == nullptr) merged->emplace_back(name, node);
  }
  return merged;
}

void add_new_binding_name(const Bindings<std::uint32_t>& row_nodes,
                          std::optional<Bindings<std::uint32_t>>& added,
                          const PatternElement* element, std::uint32_t node) {
  if (element == nullptr) return;
  const NodePattern* pattern = element->node();
  if (pattern == nullptr || !pattern->variable) return;
  const std::string& name = *pattern->variable;
  if (bindings_get_node(row_nodes, name) != nullptr) return;
  // Once `added` exists it is checked as well, so a name that occurs twice in the pattern keeps
  // its first node.
  if (added && bindings_get_node(*added, name) != nullptr) return;
  if (!added) added = row_nodes;
  added->emplace_back(name, node);
}

namespace {

// The (from, to) nodes of the edge the row binds or projects under `name`.
std::optional<std::pair<std::uint32_t, std::uint32_t>> row_edge_ends(const ResultRow& row,
                                                                     const std::string& name) {
  // An edge binding takes precedence over a projected relationship of the same name.
  if (const EdgeBinding* edge = bindings_get_edge(row.edge_bindings, name)) {
    return std::pair{edge->from, edge->to};
  }
  const Value* value = row.projected_value(name);
  if (value == nullptr || value->kind() != ValueKind::Relationship) return std::nullopt;
  const RelValue& rel = value->as_relationship();
  return std::pair{rel.start_id, rel.end_id};
}

}  // namespace

std::optional<Bindings<std::uint32_t>> promote_row_nodes_for_pattern(
    std::span<const PatternElement> elements, const ResultRow& row) {
  std::optional<Bindings<std::uint32_t>> added;
  // Projected nodes go first, so they win over an edge end that would give the same variable
  // another node.
  for (const PatternElement& element : elements) {
    const NodePattern* pattern = element.node();
    if (pattern == nullptr || !pattern->variable) continue;
    if (row.node_binding(*pattern->variable) != nullptr) continue;
    const Value* value = row.projected_value(*pattern->variable);
    if (value == nullptr) continue;
    // Values of other kinds, null included, add nothing, and the variable stays free for the
    // matcher.
    if (value->kind() == ValueKind::Node) {
      add_new_binding_name(row.node_bindings, added, &element, value->as_node().id);
    } else if (value->kind() == ValueKind::NodeRef) {
      add_new_binding_name(row.node_bindings, added, &element, value->as_node_ref());
    }
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const EdgePattern* edge = elements[i].edge();
    if (edge == nullptr || edge->var_length || !edge->variable) continue;
    const auto ends = row_edge_ends(row, *edge->variable);
    if (!ends) continue;
    // Holds the ends in pattern order, left node first. For (a)<-[r]-(b) with r running from 7 to
    // 3, the ends 7, 3 are swapped to 3, 7, so a = 3 and b = 7.
    std::pair<std::uint32_t, std::uint32_t> first_second;
    switch (edge->direction) {
      case PatternDirection::Outgoing:
        first_second = *ends;
        break;
      case PatternDirection::Incoming:
        first_second = {ends->second, ends->first};
        break;
      case PatternDirection::Both:
        // Continues the loop over the elements: without a direction, either end could be the left
        // node.
        continue;
    }
    // An edge at the border of the span has no neighbour there; the null pointer makes
    // add_new_binding_name do nothing.
    const PatternElement* before = i > 0 ? &elements[i - 1] : nullptr;
    const PatternElement* after = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
    add_new_binding_name(row.node_bindings, added, before, first_second.first);
    add_new_binding_name(row.node_bindings, added, after, first_second.second);
  }
  return added;
}

Result<PatternRowRun, EngineError> prepare_pattern_row_run(const CypherExecutor& executor,
                                                           const Pattern& pattern,
                                                           std::span<const NodeAnchor> anchors,
                                                           const ResultRow& row) {
  PatternRowRun run;
  run.original_ = &pattern.elements;
  run.row_ = &row;
  // Takes the full row, since the narrowed row made below carries no projected values, edges or
  // paths.
  TARNEL_TRY(run.resolved_, hydrate_row_node_properties(executor, pattern, row));
  auto promoted = promote_row_nodes_for_pattern(run.elements(), row);
  // Anchors are merged on top of the promoted list, so a promoted node wins over an anchor of the
  // same name.
  auto anchored = merge_node_anchors(anchors, promoted ? *promoted : row.node_bindings);
  if (anchored || promoted) {
    run.run_row_.emplace();
    // `anchored` already contains the promoted entries, so taking it alone loses none of them.
    run.run_row_->node_bindings = anchored ? std::move(*anchored) : std::move(*promoted);
  }
  return run;
}

}  // namespace tarnel::engine::cypher
