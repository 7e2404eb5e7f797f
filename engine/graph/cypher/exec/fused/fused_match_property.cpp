/*
 * Groups the nodes of the group end by property values and adds up their match counts. The counts
 * come from one of three sources, tried in order: a per-node table for the connection type, a
 * vector counted in advance for conditioned relationships, or a separate count for each node.
 * Nodes without a match are skipped; the others are merged by key into a growing list with a hash
 * index beside it. Ranking runs after the last merge, since a group's total is not known earlier,
 * and the remaining groups are then turned into rows.
 */
#include "engine/graph/cypher/exec/fused/fused_match_property.h"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/base/fnv.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/fused_match_hop_counts.h"
#include "engine/graph/cypher/exec/fused/fused_match_rank.h"
#include "engine/graph/cypher/exec/fused/group_index.h"
#include "engine/graph/cypher/values/value_key_hash.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kMergeOverflow[] = "count overflow while merging property groups";

// A group node pattern whose candidates are its type's node list as it is.
bool plain_typed_group(const DirGraph& graph, const NodePattern& group) {
  // The type test comes first because the last test dereferences node_type. A name also used as a
  // secondary label is refused, as nodes of other types may carry it without being in this type's
  // list.
  return group.node_type && !group.properties && group.extra_labels.empty() && !group.alt_labels &&
         group.label_params.empty() &&
         !graph.secondary_labels.contains(InternedKey::of(*group.node_type));
}

// Whether the endpoint record of the connection type names `far_type` as the only node type on
// the far side.
bool far_side_is_only(const DirGraph& graph, const FusedGroupPlan& plan,
                      const std::string& connection_type, const std::string& far_type) {
  const records::ConnectionTypeMetadata& metadata = *graph.declarations.connection_types;
  const auto it = metadata.find(connection_type);
  if (it == metadata.end()) return false;
  // When the relationship points into the group, the far end is its source. For far type City,
  // recorded ends {City} give true and {City, Town} give false. An unrecorded connection type
  // gives false.
  const auto& ends = plan.into_group() ? it->second.source_types : it->second.target_types;
  return ends.size() == 1 && *ends.begin() == far_type;
}

// The per-node edge counts the groups may be read from, when the peer option holds.
Result<std::shared_ptr<const PeerCounts>, EngineError> peer_option(const CypherExecutor& executor,
                                                                   const FusedGroupPlan& plan) {
  // A null pointer is a normal answer here and means that the table should not be used; an error
  // comes only from building the table.
  const DirGraph& graph = executor.graph();
  if (plan.distinct_count || !plan.three_elements()) return nullptr;
  const backend_detail::Parts parts = backend_detail::parts_of(graph.backend);
  if ((parts.memory == nullptr && parts.mapped == nullptr) || parts.slots == nullptr) {
    return nullptr;
  }
  const EdgePattern* e1 = plan.edge();
  // The table is looked up by connection type and direction alone, so anything else that narrows
  // the relationship rules it out. A compiled condition is refused here and left to the filtered
  // hop counts.
  if (e1 == nullptr || e1->var_length || e1->connection_types || e1->properties ||
      e1->edge_filter || !e1->connection_type || !e1->type_params.empty()) {
    return nullptr;
  }
  const NodePattern& far = plan.far_node();
  if (!far.extra_labels.empty() || far.alt_labels || far.properties || !far.label_params.empty()) {
    return nullptr;
  }
  if (!plan.into_group() && !plan.out_of_group()) return nullptr;
  // Far nodes are not looked at when the table is read, so a far type is acceptable only if the
  // record already guarantees it.
  if (far.node_type && !far_side_is_only(graph, plan, *e1->connection_type, *far.node_type)) {
    return nullptr;
  }
  std::uint64_t candidates = backend_node_count(graph.backend);
  if (const NodePattern& group = plan.group_node(); group.node_type) {
    if (const auto list = type_index_lookup(graph.type_index, *group.node_type)) {
      candidates = list->size();
    }
  }
  std::uint64_t scaled = 0;
  // Saturates, so that a huge product can't wrap to a small number and wrongly fail the test
  // below. With 60,000 edges, 600 candidates reach the limit and 599 do not; edges of all types
  // are counted.
  if (__builtin_mul_overflow(candidates, std::uint64_t{100}, &scaled)) scaled = UINT64_MAX;
  if (scaled < parts.slots->edge_count()) return nullptr;
  return fused_peer_table(executor, fnv1a64(*e1->connection_type), plan.out_of_group());
}

// The order of this list decides which node a group keeps as its first and, without ranking, the
// order of the groups.
Result<std::vector<std::uint32_t>, EngineError> candidates_of(const CypherExecutor& executor,
                                                              const FusedGroupPlan& plan) {
  const DirGraph& graph = executor.graph();
  const NodePattern& group = plan.group_node();
  if (plain_typed_group(graph, group)) {
    if (const auto list = type_index_lookup(graph.type_index, *group.node_type)) {
      return node_list_to_vec(*list);
    }
  }
  return fused_list_nodes(executor, group, plan.variable);
}

// The index stores positions in groups, so while lookups go on groups may only be appended to,
// never reordered or shortened.
struct GroupTable {
  std::vector<FusedPropertyGroup> groups;
  FusedGroupIndex index;
};

}  // namespace

RowSetResult fused_property_grouping(const CypherExecutor& executor, const FusedGroupPlan& plan,
                                     const std::optional<ItemTopK>& top_k,
                                     const std::optional<ItemTopK>& candidate_emit) {
  for (const std::size_t i : plan.group_items) {
    if (!plan.return_clause->items[i].expression.is<Expression::PropertyAccess>()) {
      return std::unexpected(fused_failure(fmt::format(
          "internal error: {} groups by properties but item {} is not a property access",
          kFusedClauseName, i)));
    }
  }
  TARNEL_TRY(const std::shared_ptr<const PeerCounts> table, peer_option(executor, plan));
  TARNEL_TRY(const std::vector<std::uint32_t> candidates, candidates_of(executor, plan));
  std::optional<std::vector<std::int64_t>> filtered;
  // At most one of the two sources is set. If the filtered count declines as well, the loop counts
  // node by node.
  if (!table) {
    if (auto counted = fused_filtered_hop_counts(executor, plan, candidates)) {
      if (!*counted) return std::unexpected(std::move(*counted).error());
      filtered = std::move(**counted);
    }
  }

  GroupTable table_of_groups;
  // One row serves all evaluations. Its only node binding starts with a placeholder 0 and is
  // overwritten through front() for each node, so no other node may be bound ahead of it.
  ResultRow scratch;
  bindings_insert_node(scratch.node_bindings, plan.variable, 0);
  std::vector<Value> key(plan.group_items.size());
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (c % kFusedListStride == 0) {
      if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
    }
    const std::uint32_t node = candidates[c];
    std::int64_t count = 0;
    if (table) {
      const auto it = table->find(node);
      // A node missing from the table has no relationship of the type, which equals a count of
      // zero.
      if (it == table->end()) continue;
      count = static_cast<std::int64_t>(std::min<std::uint64_t>(it->second, INT64_MAX));
    } else if (filtered) {
      count = (*filtered)[c];
    } else {
      TARNEL_TRY(count, fused_group_match_count(executor, plan, node));
    }
    // Skipping before the key is evaluated means that a node without matches neither creates a
    // group nor raises an evaluation error.
    if (count == 0) continue;
    scratch.node_bindings.front().second = node;
    for (std::size_t k = 0; k < plan.group_items.size(); ++k) {
      TARNEL_TRY(key[k],
                 evaluate_expression(
                     executor, plan.return_clause->items[plan.group_items[k]].expression, scratch));
    }
    const std::uint64_t hash = ValueKeyHash{}(key);
    // The hash only narrows the search; key equality decides, so different keys with equal hashes
    // stay separate groups.
    const auto found = table_of_groups.index.find(
        hash, [&](std::uint32_t g) { return ValueKeyEq{}(table_of_groups.groups[g].key, key); });
    if (found) {
      FusedPropertyGroup& group = table_of_groups.groups[*found];
      // Unlike the clamped count of a single node, a sum beyond the signed 64-bit range fails the
      // query.
      if (__builtin_add_overflow(group.count, count, &group.count)) {
        return std::unexpected(fused_failure(kMergeOverflow));
      }
      continue;
    }
    // The size before the append is the position the new group will take, so the insert has to
    // come before push_back.
    table_of_groups.index.insert(hash, static_cast<std::uint32_t>(table_of_groups.groups.size()));
    table_of_groups.groups.push_back(FusedPropertyGroup{std::move(key), node, count});
    // The key was moved into the group, so it is given its full length again before the next node
    // writes key[k].
    key.assign(plan.group_items.size(), Value());
  }

  std::vector<FusedPropertyGroup>& groups = table_of_groups.groups;
  fused_rank_property_groups(groups, top_k, candidate_emit);
  return fused_finish(executor, plan, fused_property_group_rows(plan, groups));
}

std::vector<ResultRow> fused_property_group_rows(const FusedGroupPlan& plan,
                                                 std::vector<FusedPropertyGroup>& groups) {
  // For RETURN v.city, count(r), v.age the group items are 0 and 2 and the aggregate item is 1:
  // key[0] goes under names[0], key[1] under names[2], and the count under names[1], inserted
  // last. The groups' keys are spent afterwards.
  std::vector<ResultRow> rows;
  rows.reserve(groups.size());
  for (FusedPropertyGroup& group : groups) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, plan.variable, group.node);
    row.projected = projected_with_capacity(plan.names.size());
    for (std::size_t k = 0; k < plan.group_items.size(); ++k) {
      bindings_insert_value(row.projected, plan.names[plan.group_items[k]],
                            std::move(group.key[k]));
    }
    for (const std::size_t i : plan.aggregate_items) {
      bindings_insert_value(row.projected, plan.names[i], Value::int64(group.count));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarnel::engine::cypher
