/*
 * Carries out one visit of a breadth-first search that grows from both ends. A node is tested
 * against the filter, then recorded and queued on its own side, and the other side's map is looked
 * up at once to see whether the frontiers have met. The caller owns the shared search state and
 * must seed both sides with their endpoints first, since a meeting is recognised only through
 * those maps.
 */
#include "engine/graph/values/shortest_path_search.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

namespace {

// Whether an intermediate node may join the search under the filter.
Result<bool, EngineError> passes_filter(const NodeTypeNameFilter& filter, const DirGraph& graph,
                                        std::uint32_t node) {
  const auto scope = arena_begin_read(graph.backend);
  const NodeRecord* record = backend_node_slot(graph.backend, node);
  if (record == nullptr) return false;
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(record->node_type));
  return filter.contains(type_name);
}

}  // namespace

Status<EngineError> visit_with_type_filter(BidirectionalSearch& search, const DirGraph& graph,
                                           SearchSideId side, std::uint32_t node,
                                           std::uint32_t parent, std::uint32_t depth) {
  if (search.found) return {};
  SearchSide& here = search.sides[static_cast<std::size_t>(side)];
  if (here.visited.contains(node)) return {};
  const bool endpoint = node == search.source || node == search.target;
  if (!endpoint && search.type_filter) {
    TARNEL_TRY(const bool passes, passes_filter(*search.type_filter, graph, node));
    if (!passes) return {};
  }
  // The entry must exist before the meeting is reported, because the path is rebuilt by following
  // parents from the meeting node on both sides.
  here.visited.emplace(node, VisitedStep{parent, depth + 1});
  here.queue.push_back(node);
  const SearchSide& other = search.sides[1 - static_cast<std::size_t>(side)];
  if (const auto met = other.visited.find(node); met != other.visited.end()) {
    search.found = true;
    search.meeting_node = node;
    // Expanding a node at depth 1 onto one the other side holds at depth 2 gives 2 + 1 + 1 = 4
    // edges.
    search.path_length = met->second.depth + depth + 1;
  }
  return {};
}

}  // namespace tarnel::engine
