/*
 * Turns requests to load, browse, collapse or reset into slices of change to a view. The loading
 * functions reduce their request to a list of node ids, the relations if there are any, and a
 * bound that says how much of the answer is included, and pass these to session_load_into_view.
 * Collapse and reset take the write lock themselves, tombstone slots and share one finishing step.
 * A check that fails returns before the loader is called or a slot is tombstoned.
 */
#include "visual-core/actions/load_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/type_member_walk.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/session/session.h"
#include "visual-core/view/load_into_view.h"

namespace tarnel::visual {

namespace {

CoreError load_action_refusal(std::string_view text) {
  return CoreError::request(std::string(text));
}

// Compares the generation only. A handle that passes can still name a node the graph lacks, so
// existence is tested separately.
std::expected<void, CoreError> load_check_handle(const Session& session, const NodeHandle& handle) {
  if (handle.generation != session.generation()) {
    return std::unexpected(load_action_refusal(kForeignNodeHandle));
  }
  return {};
}

// The node count a bound carries; the request limits keep it far below 2^32.
std::uint32_t load_count(std::size_t n) { return static_cast<std::uint32_t>(n); }

// Appends `node` unless the list has it already.
void load_append_once(std::vector<std::uint32_t>& nodes, std::unordered_set<std::uint32_t>& seen,
                      std::uint32_t node) {
  // insert reports whether the id was new, so the list keeps the order of first appearance: 7, 3,
  // 7 gives 7, 3.
  if (seen.insert(node).second) nodes.push_back(node);
}

// Whether `node` is a node of this snapshot (it has a type).
std::expected<bool, CoreError> load_node_exists(const engine::DirGraph& graph, std::uint32_t node) {
  // A failed read is passed up as an error, while a node without a type is an ordinary false;
  // callers turn only the latter into an absent-node refusal.
  TARNEL_TRY(const std::optional<std::string_view> type, view_node_type_name(graph, node));
  return type.has_value();
}

}  // namespace

std::expected<ViewSlice, CoreError> action_load_nodes(Session& session,
                                                      const LoadNodesRequest& request) {
  // The cap counts handles as sent, before repeats are dropped, so 5001 copies of one handle are
  // refused.
  if (request.handles.size() > kActionMaxNodeHandles) {
    return std::unexpected(load_action_refusal(kTooManyNodeHandles));
  }
  // All generations are compared before the graph is read, so an id from another generation is
  // never looked up in this graph.
  for (const NodeHandle& handle : request.handles)
    TARNEL_TRY_VOID(load_check_handle(session, handle));
  const engine::DirGraph& graph = *session.store();
  std::vector<std::uint32_t> nodes;
  std::unordered_set<std::uint32_t> seen;
  for (const NodeHandle& handle : request.handles) {
    TARNEL_TRY(const bool exists, load_node_exists(graph, handle.node_id));
    if (!exists) {
      return std::unexpected(CoreError::request(
          fmt::format("node {} is absent from this source snapshot", handle.node_id)));
    }
    load_append_once(nodes, seen, handle.node_id);
  }
  // Counts distinct nodes, whether or not the view shows them already: handles 7, 3, 7 give the
  // bound {2, 2, false}.
  const std::uint32_t n = load_count(nodes.size());
  return session_load_into_view(session, MutationKind::Search, nodes, {}, BoundInfo{n, n, false},
                                0);
}

std::expected<ViewSlice, CoreError> action_load_entities(Session& session,
                                                         const LoadEntitiesRequest& request) {
  if (request.nodes.size() > kActionMaxNodeHandles) {
    return std::unexpected(load_action_refusal(kTooManyNodeHandles));
  }
  for (const NodeHandle& handle : request.nodes)
    TARNEL_TRY_VOID(load_check_handle(session, handle));
  if (request.relationships.size() > kActionMaxRelationHandles) {
    return std::unexpected(load_action_refusal(kTooManyRelationHandles));
  }
  const engine::DirGraph& graph = *session.store();
  std::vector<std::uint32_t> nodes;
  std::unordered_set<std::uint32_t> seen;
  // Explicitly requested nodes come first in the list; relation ends that are not yet in it
  // follow.
  for (const NodeHandle& handle : request.nodes) load_append_once(nodes, seen, handle.node_id);

  std::vector<LoadRelation> relations;
  relations.reserve(request.relationships.size());
  for (const RelationHandle& relation : request.relationships) {
    // A relation carries three generations, one in each end and its own. The ends are compared
    // first, so a foreign end is reported with the node sentence and not the relation one.
    TARNEL_TRY_VOID(load_check_handle(session, relation.source));
    TARNEL_TRY_VOID(load_check_handle(session, relation.target));
    if (relation.generation != session.generation()) {
      return std::unexpected(load_action_refusal(kForeignRelationHandle));
    }
    const auto ends = view_edge_endpoints(graph, relation.edge_id);
    if (!ends) return std::unexpected(load_action_refusal(kAbsentRelation));
    // Direction counts: if the edge is stored from 4 to 6, a handle that says 6 to 4 is refused.
    if (ends->first != relation.source.node_id || ends->second != relation.target.node_id) {
      return std::unexpected(load_action_refusal(kRelationEndpointsDiffer));
    }
    TARNEL_TRY(std::optional<std::string> name, view_edge_type_name(graph, relation.edge_id));
    if (!name) return std::unexpected(load_action_refusal(kRelationRecordUnavailable));
    load_append_once(nodes, seen, ends->first);
    load_append_once(nodes, seen, ends->second);
    // Tested after each relation, so the list never grows more than two past the cap. With 4999
    // nodes, a relation with two new ends makes 5001 and is refused, while one between nodes
    // already listed adds nothing.
    if (nodes.size() > kActionMaxEntityNodes) {
      return std::unexpected(load_action_refusal(kEntityNodeLimit));
    }
    // Unlike nodes, repeated relation handles are not dropped here; each one reaches the loader.
    relations.push_back(
        LoadRelation{relation.edge_id, ends->first, ends->second, std::move(*name)});
  }
  // Runs once over the merged list, so requested nodes and relation ends get the same test. A bad
  // relation is therefore reported before an absent node.
  for (const std::uint32_t node : nodes) {
    TARNEL_TRY(const bool exists, load_node_exists(graph, node));
    if (!exists) return std::unexpected(load_action_refusal(kAbsentNode));
  }
  const std::uint32_t n = load_count(nodes.size());
  return session_load_into_view(session, MutationKind::Query, nodes, relations,
                                BoundInfo{n, n, false}, 0);
}

std::expected<ViewSlice, CoreError> action_browse_type(Session& session,
                                                       const BrowseTypeRequest& request) {
  const engine::DirGraph& graph = *session.store();
  std::optional<TypeMemberWalk> members = type_member_walk(graph.type_index, request.node_type);
  // Only a type without a walk is refused; a walk that yields no member still goes to the loader
  // with an empty list.
  if (!members) {
    return std::unexpected(
        CoreError::request(fmt::format("unknown node type {}", request.node_type)));
  }
  // No limit gives 1000 and 8000 becomes 5000. An explicit 0 is kept: a type with 12 members then
  // loads nothing and reports {0, 12, true}.
  const std::uint32_t take =
      request.limit ? std::min(*request.limit, kBrowseMaxNodes) : kBrowseDefaultNodes;
  // Read before the loop takes its first member, while the hint still covers the whole type.
  const std::uint64_t total = members->size_hint().lower;
  std::vector<std::uint32_t> nodes;
  // Reserves the smaller of the two: a type with 12 members under the default limit needs room for
  // 12, not 1000.
  nodes.reserve(std::min<std::uint64_t>(take, total));
  while (nodes.size() < take) {
    const std::optional<std::uint32_t> node = members->next();
    if (!node) break;
    nodes.push_back(*node);
  }
  const std::uint32_t taken = load_count(nodes.size());
  // Clamped because a plain cast would wrap: a total of 2^32 + 5 would become 5, and a listing cut
  // at 1000 would then pass for complete.
  const auto total32 = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
  // With 2500 members and no limit this reports {1000, 2500, true}.
  return session_load_into_view(session, MutationKind::Query, nodes, {},
                                BoundInfo{taken, total32, taken < total32}, 0);
}

std::expected<ViewSlice, CoreError> action_load_query_table(Session& session,
                                                            const QueryTable& table) {
  // Cut references are refused, since the graph would lack nodes without showing it; cut rows
  // still load and are marked in the bound below.
  if (table.graph_references_truncated) {
    return std::unexpected(load_action_refusal(kQueryGraphTruncated));
  }
  std::vector<LoadRelation> relations;
  relations.reserve(table.relationships.size());
  for (const QueryRelationship& relationship : table.relationships) {
    relations.push_back(LoadRelation{relationship.edge_id, relationship.source_id,
                                     relationship.target_id, relationship.name});
  }
  // Rows cut at the row cap or the table's byte ceiling may have named further nodes: the node
  // bound says the answer was cut, and the banner counts the rows, whose total is known.
  const std::uint32_t n = load_count(table.node_ids.size());
  return session_load_into_view(session, MutationKind::Query, table.node_ids, relations,
                                BoundInfo{n, n, table.bound.truncated}, 0, table.bound);
}

namespace {

// Finishes the slice of slots a collapse or reset has just tombstoned.
std::expected<ViewSlice, CoreError> collapse_finish(SharedView& view,
                                                    std::vector<std::uint32_t> removed) {
  // Counted here because the vector is moved away in the call below.
  const std::uint32_t k = load_count(removed.size());
  // Removal adds no slots, so the slice starts at the next free one.
  const std::uint32_t first_slot = view.slots.next_slot;
  return view_finish_slice(view, MutationKind::Collapse, first_slot, {}, std::move(removed),
                           BoundInfo{k, k, false}, BoundInfo{0, 0, false});
}

}  // namespace

std::expected<ViewSlice, CoreError> action_collapse(Session& session, std::uint32_t slot) {
  // The guard lives until the function returns, so the slice is finished under the same lock that
  // covered the tombstoning.
  TARNEL_TRY(auto guard, session_write_lock(session));
  SharedView& view = guard.view();
  // Valid slots run from 0 to size - 1: with 10 entries, slot 10 is refused. The size is read
  // under the lock so that it still holds when the entry is used.
  if (slot >= view.slots.entries.size()) {
    return std::unexpected(CoreError::request(fmt::format("slot {} is not in this view", slot)));
  }
  std::vector<std::uint32_t> removed;
  const SlotEntry& entry = view.slots.entries[slot];
  if (const auto* type = entry.as<SlotEntry::Type>()) {
    // Copied because type points into the slot table that the next call is given to modify.
    const std::string name = type->name;
    removed = collapse_type_slots(view.slots, name);
  } else if (entry.as<SlotEntry::Node>() != nullptr) {
    const std::uint32_t slots[] = {slot};
    removed = tombstone_slots(view.slots, slots);
  }
  // A slot that is already a tombstone matches neither branch, so collapsing it again succeeds
  // with an empty list and the bound {0, 0, false}.
  return collapse_finish(view, std::move(removed));
}

std::expected<ViewSlice, CoreError> action_reset(Session& session) {
  TARNEL_TRY(auto guard, session_write_lock(session));
  SharedView& view = guard.view();
  // With no node loaded the list is empty and the reset still succeeds.
  std::vector<std::uint32_t> removed = collapse_all_nodes(view.slots);
  return collapse_finish(view, std::move(removed));
}

}  // namespace tarnel::visual
