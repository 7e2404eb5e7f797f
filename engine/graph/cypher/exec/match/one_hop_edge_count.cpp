/*
 * Counts one anchor node's edges by handing each walk to a storage counter and adding up the
 * results. Most walks go to the general counter; only the incoming half of a pattern without
 * direction goes to the counter of the backend part that holds the edges, because that one takes
 * the flag that leaves self-loops out.
 */
#include "engine/graph/cypher/exec/match/one_hop_edge_count.h"

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine::cypher {

Result<std::uint64_t, std::string> for_each_node_edge(
    const GraphBackend& backend, std::uint32_t anchor, Direction walk, bool undirected,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type, Deadline deadline) {
  if (!undirected || walk == Direction::Outgoing) {
    return storage_count_node_edges(backend, anchor, walk, type, peer_type, deadline);
  }
  // The backend that holds the edges, walked directly so that self-loops can be left out.
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  if (parts.mapped != nullptr) {
    return mapped_count_node_edges(*parts.mapped, anchor, walk, type, peer_type, true, deadline);
  }
  if (parts.slots != nullptr) {
    return slot_graph_count_node_edges(*parts.slots, anchor, walk, type, peer_type, true, deadline);
  }
  if (parts.disk != nullptr) {
    return disk_count_node_edges(*parts.disk, anchor, walk, type, peer_type, true, deadline);
  }
  // With none of the three parts set there is nothing to walk, so the count is zero and not an
  // error.
  return 0;
}

Result<std::uint64_t, std::string> count_one_hop_edges(
    const GraphBackend& backend, std::uint32_t anchor, std::optional<Direction> direction,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type, Deadline deadline) {
  if (direction) {
    return for_each_node_edge(backend, anchor, *direction, false, type, peer_type, deadline);
  }
  // For anchor 5 with edges 5->7 and 5->5, the outgoing walk gives 2 and the incoming walk 0, so
  // the sum is 2.
  auto out =
      for_each_node_edge(backend, anchor, Direction::Outgoing, true, type, peer_type, deadline);
  if (!out) return out;
  auto in =
      for_each_node_edge(backend, anchor, Direction::Incoming, true, type, peer_type, deadline);
  if (!in) return in;
  return *out + *in;
}

}  // namespace tarnel::engine::cypher
