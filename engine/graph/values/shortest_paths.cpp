/*
 * Finds shortest paths by edge count in two ways. The two-ended search seeds one side at each end,
 * expands the shorter queue a layer at a time and, once a visit reports a meeting, joins the two
 * parent chains into a node list, from which the hop count is derived. The all-paths search labels
 * nodes with the layer that first reached them, records their predecessors on the way and then
 * unwinds these from the target. Both poll the deadline at intervals and give an empty result when
 * it has expired.
 */
#include "engine/graph/values/shortest_paths.h"

#include <algorithm>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {
namespace {

// The two-ended search first tests the deadline at its 1,000th expanded node, so a smaller search
// runs to its end even if the deadline has already passed.
constexpr std::uint64_t kDeadlineStride = 1000;
constexpr char kLocation[] = "shortest path search";

// Whether the expansion that just made `counter` must stop the search.
bool stop_at(std::uint64_t counter, const CallDeadline& deadline) {
  // The modulo is evaluated first, so the deadline is read only at counts 1,000, 2,000 and so on.
  // Callers increment before the call, as a count of 0 would also pass the modulo.
  return counter % kDeadlineStride == 0 && deadline_expired(deadline);
}

const SearchSide& side_of(const BidirectionalSearch& search, SearchSideId id) {
  return search.sides[static_cast<std::size_t>(id)];
}

// The parent `node` has on `side`.
Result<std::uint32_t, EngineError> parent_of(const SearchSide& side, std::uint32_t node) {
  const auto it = side.visited.find(node);
  if (it == side.visited.end()) {
    return std::unexpected(EngineError::internal(
        "a node on a parent chain has no entry in its side's map", kLocation));
  }
  return it->second.parent;
}

// The source side's chain from the source to the meeting node, then the target side's chain on
// to the target; each chain ends at the node that is its own parent.
Result<std::vector<std::uint32_t>, EngineError> met_path(const BidirectionalSearch& search) {
  const SearchSide& from_source = side_of(search, SearchSideId::FromSource);
  const SearchSide& from_target = side_of(search, SearchSideId::FromTarget);
  std::vector<std::uint32_t> path;
  path.reserve(16);
  // A seed is its own parent, which ends the walk after the source has been pushed. With meeting
  // node 5 and parents 5 to 3 to 1, this collects 5, 3, 1 and the reversal makes it 1, 3, 5.
  for (std::uint32_t node = search.meeting_node;;) {
    path.push_back(node);
    TARNEL_TRY(const std::uint32_t parent, parent_of(from_source, node));
    if (parent == node) break;
    node = parent;
  }
  std::ranges::reverse(path);
  // The meeting node is already in the path, so only parents are pushed here. If the meeting node
  // is the target itself, the loop ends without adding anything.
  for (std::uint32_t node = search.meeting_node;;) {
    TARNEL_TRY(const std::uint32_t parent, parent_of(from_target, node));
    if (parent == node) break;
    path.push_back(parent);
    node = parent;
  }
  return path;
}

}  // namespace

std::optional<ConnectionTypeKeys> connection_type_keys(
    const std::optional<std::vector<std::string>>& names) {
  if (!names) return std::nullopt;
  ConnectionTypeKeys keys;
  keys.reserve(names->size());
  for (const std::string& name : *names) keys.push_back(InternedKey::of(name));
  return keys;
}

Result<std::optional<std::vector<std::uint32_t>>, EngineError> bidirectional_shortest_path(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const ConnectionTypeKeys* keys, std::optional<NodeTypeNameFilter> node_types,
    PathDirection direction, const CallDeadline& deadline) {
  using Path = std::optional<std::vector<std::uint32_t>>;
  // Equal ends must not enter the search: both sides would be seeded with the same node, no visit
  // would report that as a meeting, and a later one could yield a round trip through a neighbour.
  if (source == target) return Path(std::vector<std::uint32_t>{source});
  const auto scope = arena_begin_read(graph.backend);

  BidirectionalSearch search;
  search.source = source;
  search.target = target;
  search.type_filter = std::move(node_types);
  // Both seeds enter at depth 0 with themselves as parent, the mark at which `met_path` stops.
  for (const auto& [id, start] :
       {std::pair{SearchSideId::FromSource, source}, std::pair{SearchSideId::FromTarget, target}}) {
    SearchSide& side = search.sides[static_cast<std::size_t>(id)];
    side.visited.emplace(start, VisitedStep{start, 0});
    side.queue.push_back(start);
  }

  std::uint64_t expanded = 0;
  for (;;) {
    // A tie goes to the source side. This choice helps decide which of several equally short paths
    // is returned, so changing it can change results.
    const bool target_side = side_of(search, SearchSideId::FromSource).queue.size() >
                             side_of(search, SearchSideId::FromTarget).queue.size();
    const SearchSideId id = target_side ? SearchSideId::FromTarget : SearchSideId::FromSource;
    // The target side follows edges backwards, so that its parent chain, read from the meeting
    // node, runs forward to the target.
    const PathDirection walk = target_side ? reverse_direction(direction) : direction;
    SearchSide& side = search.sides[static_cast<std::size_t>(id)];
    // The side's queue becomes its next frontier while the current one is expanded.
    const std::vector<std::uint32_t> frontier = std::exchange(side.queue, {});
    for (const std::uint32_t node : frontier) {
      if (stop_at(++expanded, deadline)) return Path();
      const auto here = side.visited.find(node);
      if (here == side.visited.end()) {
        return std::unexpected(
            EngineError::internal("a frontier node has no entry in its side's map", kLocation));
      }
      // The depth is copied out because the visits insert into this same map, and a rehash would
      // invalidate the iterator.
      const std::uint32_t depth = here->second.depth;
      TARNEL_TRY_VOID(
          visit_path_neighbors(graph.backend, node, walk, keys, [&](std::uint32_t neighbour) {
            return visit_with_type_filter(search, graph, id, neighbour, node, depth);
          }));
      // The first meeting is already a shortest path, even halfway through a layer. With complete
      // layers up to depths d and e and no meeting so far, the distance is at least d + e + 1,
      // which is the most this meeting can give.
      if (search.found) {
        TARNEL_TRY(std::vector<std::uint32_t> path, met_path(search));
        return Path(std::move(path));
      }
    }
    // A side with nothing queued has reached all it can without touching the other, so further
    // layers from the opposite end could not find a path either.
    if (side_of(search, SearchSideId::FromSource).queue.empty() ||
        side_of(search, SearchSideId::FromTarget).queue.empty()) {
      return Path();
    }
  }
}

Result<std::optional<std::uint64_t>, EngineError> shortest_path_length_between(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const ShortestPathOptions& options) {
  using Length = std::optional<std::uint64_t>;
  if (source == target) return Length(0);
  std::optional<NodeTypeNameFilter> filter;
  // Repeated names collapse in the set. A present but empty list still creates a filter, which is
  // stricter than having none.
  if (options.node_types) filter.emplace(options.node_types->begin(), options.node_types->end());
  const std::optional<ConnectionTypeKeys> keys = connection_type_keys(options.connection_types);
  TARNEL_TRY(const auto path,
             bidirectional_shortest_path(graph, source, target, keys ? &*keys : nullptr,
                                         std::move(filter), options.direction, options.deadline));
  if (!path) return Length();
  // The ends differ here, so the path has at least two nodes and the subtraction cannot wrap; four
  // nodes give three hops.
  return Length(path->size() - 1);
}

std::vector<NodePath> graph_all_shortest_paths(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const std::optional<std::vector<std::string>>& connection_types, const CallDeadline& deadline,
    bool directed) {
  // Equal ends count as one path without edges; cycles back to the source are not listed.
  if (source == target) return {NodePath{{source}, 0}};
  const auto scope = arena_begin_read(graph.backend);
  const std::optional<ConnectionTypeKeys> keys = connection_type_keys(connection_types);
  const ConnectionTypeKeys* filter = keys ? &*keys : nullptr;

  U32Map<std::uint64_t> distance;
  U32Map<std::vector<std::uint32_t>> predecessors;
  distance.emplace(source, 0);
  std::vector<std::uint32_t> frontier{source};
  std::uint64_t layer = 0;
  std::uint64_t expanded = 0;
  // The count grows by more than one per node and can jump over a multiple of 1,000, so a moving
  // threshold replaces `stop_at`. From 990, a node with 500 neighbours raises it to 1,491; the
  // next node triggers the test and the threshold moves to 2,491.
  std::uint64_t next_check = kDeadlineStride;
  bool found = false;
  // `found` is tested only between layers. The layer that reaches the target is finished, because
  // later nodes in it may be further predecessors of the target.
  while (!frontier.empty() && !found) {
    ++layer;
    std::vector<std::uint32_t> next;
    for (const std::uint32_t node : frontier) {
      // Counted by the neighbours read as well, so a layer of hubs reaches the stride as soon as
      // a layer of leaves does.
      if (expanded >= next_check) {
        next_check = expanded + kDeadlineStride;
        if (deadline_expired(deadline)) return {};
      }
      const std::vector<std::uint32_t> neighbours =
          directed ? collect_out_neighbors(graph.backend, node, filter)
                   : collect_undirected_neighbors(graph.backend, node, filter);
      expanded += 1 + neighbours.size();
      for (const std::uint32_t neighbour : neighbours) {
        const auto [seen, added] = distance.emplace(neighbour, layer);
        if (!added) {
          // A node seen again in its own layer gains another equally short way in, and parallel
          // edges add the same predecessor again. A node from an earlier layer gains none, since
          // this edge would only lengthen the path.
          if (seen->second == layer) predecessors[neighbour].push_back(node);
          continue;
        }
        predecessors[neighbour].push_back(node);
        next.push_back(neighbour);
        if (neighbour == target) found = true;
      }
    }
    frontier = std::move(next);
  }
  const auto reached = distance.find(target);
  if (reached == distance.end()) return {};

  // Depth-first from the target over reversed partial paths; the predecessor pushed last is
  // taken next.
  std::vector<NodePath> paths;
  std::vector<std::vector<std::uint32_t>> stack{{target}};
  std::uint64_t walked = 0;
  while (!stack.empty() && paths.size() < kMaxShortestPaths) {
    // A stop during the walk back discards the paths already collected instead of returning a
    // partial list.
    if (stop_at(++walked, deadline)) return {};
    std::vector<std::uint32_t> reversed = std::move(stack.back());
    stack.pop_back();
    const std::uint32_t last = reversed.back();
    if (last == source) {
      std::ranges::reverse(reversed);
      // Each predecessor lies exactly one layer nearer the source, so all finished paths share the
      // target's layer as their hop count.
      paths.push_back(NodePath{std::move(reversed), reached->second});
      continue;
    }
    const auto preds = predecessors.find(last);
    if (preds == predecessors.end()) continue;
    for (const std::uint32_t pred : preds->second) {
      std::vector<std::uint32_t> longer = reversed;
      longer.push_back(pred);
      stack.push_back(std::move(longer));
    }
  }
  return paths;
}

std::vector<NodePath> graph_all_shortest_paths_snapshot(
    const DirGraph& graph, std::uint32_t source, std::uint32_t target,
    const std::optional<std::vector<std::string>>& connection_types, const CallDeadline& deadline) {
  return graph_all_shortest_paths(graph, source, target, connection_types, deadline, true);
}

}  // namespace tarnel::engine
