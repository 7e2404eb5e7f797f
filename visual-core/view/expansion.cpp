/*
 * Gathers the nodes and relations around one node, or around the members of a type, and loads them
 * into the view. The slot is resolved to a sequence of sources, and the walk pulls these one by
 * one and reads the edges of each in the requested directions. Nodes and relations draw on one
 * shared byte budget, and nodes also on a count limit. Relations are sorted and freed of
 * duplicates only after the walk, and the counts follow from that. A passed deadline keeps what
 * was gathered and marks it truncated, whereas a cancel or an error discards it.
 */
#include "visual-core/view/expansion.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/base/json/writer.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/model/session_limits.h"
#include "visual-core/query_cells/value_display_text.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_slots.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {

namespace {

// Clamps instead of wrapping: 5,000,000,000 becomes 4,294,967,295, so a huge count never looks
// small.
std::uint32_t expansion_saturated_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<engine::Direction> expansion_directions(EdgeDirection direction) {
  switch (direction) {
    case EdgeDirection::Out:
      return {engine::Direction::Outgoing};
    case EdgeDirection::In:
      return {engine::Direction::Incoming};
    case EdgeDirection::Both:
      break;
  }
  // Outgoing comes first, so when the limit or budget is tight, a source's outgoing peers are
  // admitted before its incoming ones.
  return {engine::Direction::Outgoing, engine::Direction::Incoming};
}

// A stopping server answers nothing with what the walk met so far: the view stays as it was.
std::unexpected<CoreError> expansion_cancelled() {
  return std::unexpected(CoreError::request(std::string(kWorkCancelledText)));
}

}  // namespace

ExpansionSources ExpansionSources::single(std::uint32_t node) {
  return ExpansionSources(std::optional<std::uint32_t>(node));
}

ExpansionSources ExpansionSources::members(TypeMemberWalk walk) {
  return ExpansionSources(std::move(walk));
}

std::optional<std::uint32_t> ExpansionSources::next() {
  if (auto* single = std::get_if<std::optional<std::uint32_t>>(&from_)) {
    // The exchange empties the stored node, so a single source is given once and each later call
    // reports the end.
    return std::exchange(*single, std::nullopt);
  }
  return std::get<TypeMemberWalk>(from_).next();
}

// A given name selects the walk filtered by that name, whose items get their name from `name_`;
// without one, the relation walk supplies a name with each item.
NodeEdges::NodeEdges(const engine::DirGraph& graph, std::uint32_t node, engine::Direction dir,
                     std::optional<std::string_view> name)
    : name_(name.value_or(std::string_view())),
      walk_(name ? std::variant<NeighbourWalk, RelationWalk>(std::in_place_type<NeighbourWalk>,
                                                             graph.backend, node, dir,
                                                             engine::InternedKey::of(*name).value())
                 : std::variant<NeighbourWalk, RelationWalk>(std::in_place_type<RelationWalk>,
                                                             graph, node, dir)) {}

std::expected<std::optional<NodeEdge>, CoreError> NodeEdges::next() {
  if (auto* filtered = std::get_if<NeighbourWalk>(&walk_)) {
    TARNEL_TRY(const std::optional<NeighbourItem> item, filtered->next());
    if (!item) return std::optional<NodeEdge>();
    return std::optional<NodeEdge>(NodeEdge{item->other, item->edge, name_});
  }
  TARNEL_TRY(const std::optional<RelationItem> item, std::get<RelationWalk>(walk_).next());
  if (!item) return std::optional<NodeEdge>();
  return std::optional<NodeEdge>(NodeEdge{item->other, item->edge, item->name});
}

// Measures both texts as JSON strings, where escaping can make them longer than their raw bytes.
std::uint64_t node_record_estimate(std::string_view title, std::string_view type) {
  return engine::json::json_string_length(title) + engine::json::json_string_length(type) + 256;
}

// Returns whether the node is part of the result, so a node admitted earlier gives true again at
// no cost. False means no room and is not an error. The walk is changed only after both checks
// pass, so a refused node leaves no trace.
std::expected<bool, CoreError> expansion_admit_node(ExpansionWalk& walk, std::uint32_t node) {
  if (walk.admitted.contains(node)) return true;
  // Checked before the estimate, which a full walk would otherwise compute for every peer it meets
  // after the limit; the answer is the same.
  if (walk.nodes.size() >= walk.limit) return false;
  const engine::DirGraph& graph = *walk.graph;
  // This estimate stands for a node without a type name. With a type name, a node that does not
  // resolve or has no title is charged for an empty title.
  std::uint64_t estimate = node_record_estimate({}, {});
  TARNEL_TRY(const std::optional<std::string_view> type_name, view_node_type_name(graph, node));
  if (type_name) {
    const std::optional<engine::NodeView> view = view_resolve_node(graph, node);
    std::string title;
    if (view) {
      const engine::ValueLookup lookup = view_node_title(*view);
      if (const engine::Value* value = lookup.get()) title = value_display_text(*value);
    }
    estimate = node_record_estimate(title, *type_name);
  }
  // Filling the budget exactly is allowed. A refused node does not close the walk: a later one
  // with a shorter title may still fit.
  if (walk.used + estimate > walk.budget) return false;
  walk.admitted.insert(node);
  walk.nodes.push_back(node);
  walk.used += estimate;
  return true;
}

std::expected<ExpansionResult, CoreError> expansion_walk(const engine::DirGraph& graph,
                                                         const ExpandRequest& request,
                                                         ExpansionSources sources,
                                                         const engine::CallDeadline& deadline) {
  // Disk records, and the titles borrowed from them, stay valid while this scope is open.
  const auto read_scope = view_read_scope(graph);
  ExpansionWalk walk;
  walk.graph = &graph;
  // A larger request is cut to the maximum. A limit of 0 admits nothing, yet the walk still runs
  // and counts what it meets.
  walk.limit =
      request.limit ? std::min(*request.limit, kMaxExpansionNodes) : kDefaultExpansionNodes;
  const std::optional<std::string_view> relationship =
      request.relationship ? std::optional<std::string_view>(*request.relationship) : std::nullopt;
  const std::vector<engine::Direction> directions = expansion_directions(request.direction);

  // Holds the ends of each relation met, admitted or not, and so supplies the node total. A source
  // without relations enters neither this set nor the result.
  std::unordered_set<std::uint32_t> seen;
  std::vector<LoadRelation> relations;
  std::uint64_t skipped = 0;
  bool timed_out = false;
  while (!timed_out) {
    const std::optional<std::uint32_t> source = sources.next();
    if (!source) break;
    // Checked per source as well as per edge, because sources without edges never reach the inner
    // check.
    if (deadline.deadline.passed()) {
      timed_out = true;
      break;
    }
    if (work_cancelled(deadline)) return expansion_cancelled();
    bool source_seen = false;
    for (const engine::Direction dir : directions) {
      NodeEdges edges(graph, *source, dir, relationship);
      while (true) {
        TARNEL_TRY(const std::optional<NodeEdge> edge, edges.next());
        if (!edge) break;
        if (deadline.deadline.passed()) {
          timed_out = true;
          break;
        }
        if (work_cancelled(deadline)) return expansion_cancelled();
        // The source is met with its first relation; once is enough for a set.
        if (!source_seen) {
          seen.insert(*source);
          source_seen = true;
        }
        seen.insert(edge->peer);
        // The source is admitted before its peer, so no peer is taken in through a source that was
        // refused.
        TARNEL_TRY(const bool source_admitted, expansion_admit_node(walk, *source));
        bool both_admitted = false;
        if (source_admitted) {
          TARNEL_TRY(both_admitted, expansion_admit_node(walk, edge->peer));
        }
        // Goes on instead of stopping, since a later edge may join two nodes already admitted and
        // the totals need the rest counted. With limit 2 and one source with outgoing edges to two
        // peers, the second peer is refused: 2 of 3 nodes and 1 of 2 relations are returned.
        if (!both_admitted) {
          ++skipped;
          continue;
        }
        const std::uint64_t size = engine::json::json_string_length(edge->name) + 96;
        // A relation that does not fit is dropped, but its two nodes stay admitted.
        if (walk.used + size > walk.budget) {
          ++skipped;
          continue;
        }
        walk.used += size;
        const bool outgoing = dir == engine::Direction::Outgoing;
        // An edge met from its incoming side has the peer as its source, so the ends are swapped
        // back to the stored direction. The name is copied because the result outlives the read
        // scope.
        relations.push_back(LoadRelation{edge->edge, outgoing ? *source : edge->peer,
                                         outgoing ? edge->peer : *source, std::string(edge->name)});
      }
      if (timed_out) break;
    }
  }

  // An edge between two members of a type can be met from both ends when both directions are
  // walked. Sorting by edge id first brings such copies together, which `std::unique` needs, and
  // makes the order independent of the walk.
  std::sort(relations.begin(), relations.end(), [](const LoadRelation& a, const LoadRelation& b) {
    return std::tie(a.edge_id, a.source, a.target, a.name) <
           std::tie(b.edge_id, b.source, b.target, b.name);
  });
  relations.erase(std::unique(relations.begin(), relations.end(),
                              [](const LoadRelation& a, const LoadRelation& b) {
                                return a.edge_id == b.edge_id;
                              }),
                  relations.end());

  ExpansionResult result;
  result.node_bound.returned = expansion_saturated_u32(walk.nodes.size());
  result.node_bound.total = expansion_saturated_u32(seen.size());
  result.node_bound.truncated = timed_out || walk.nodes.size() < seen.size();
  result.relation_returned = expansion_saturated_u32(relations.size());
  result.relation_total = expansion_saturated_u32(relations.size() + skipped);
  result.relation_truncated = skipped > 0;
  result.nodes = std::move(walk.nodes);
  result.relations = std::move(relations);
  return result;
}

std::expected<ExpansionResult, CoreError> expand_from_sources(const Session& session,
                                                              const ExpandRequest& request,
                                                              ExpansionSources sources) {
  return expansion_walk(*session.store(), request, std::move(sources), session_work_stop(session));
}

// Type and node slots become sources, and any other entry is refused. The view is changed only by
// the final load, so a refusal before it leaves the view as it was.
std::expected<ViewSlice, CoreError> expand_slot(Session& session, const ExpandRequest& request) {
  TARNEL_TRY(const SlotEntry entry, session_slot_entry(session, request.slot));
  const engine::DirGraph& graph = *session.store();
  std::optional<ExpansionSources> sources;
  if (const auto* type = entry.as<SlotEntry::Type>()) {
    std::optional<TypeMemberWalk> members = type_member_walk(graph.type_index, type->name);
    if (!members) {
      return std::unexpected(CoreError::request(fmt::format("unknown node type {}", type->name)));
    }
    sources = ExpansionSources::members(std::move(*members));
  } else if (const auto* node = entry.as<SlotEntry::Node>()) {
    sources = ExpansionSources::single(node->node);
  } else {
    return std::unexpected(CoreError::request(
        fmt::format("slot {} was collapsed; there is nothing there to expand", request.slot)));
  }
  // Both branches that do not return have set `sources`, so it holds a value here.
  TARNEL_TRY(ExpansionResult result, expand_from_sources(session, request, std::move(*sources)));
  // The last argument is the number of relations left out: 1 returned and 4 skipped give a total
  // of 5 and pass 4. The total is never below the returned count, so the subtraction cannot wrap.
  return session_load_into_view(session, MutationKind::Expand, result.nodes, result.relations,
                                result.node_bound,
                                result.relation_total - result.relation_returned);
}

}  // namespace tarnel::visual
