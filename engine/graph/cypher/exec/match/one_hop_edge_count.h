#pragma once
// The edge walk of a one-hop count: how many of an anchor node's edges a one-hop pattern would
// follow, without building the matches.
//
// A directed pattern walks one direction; a pattern without direction walks outgoing, then
// incoming. Each walk counts the anchor's edges of the connection type (any type when none is
// given) whose peer is a live node of the peer type (any live node when none is given). A
// self-loop is an outgoing and an incoming edge of the anchor at once: the incoming walk of a
// pattern without direction leaves self-loops out, so each counts once.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/graph/storage/direction.h"

namespace tarnel::engine {
struct GraphBackend;
}

namespace tarnel::engine::cypher {

// One walk of the anchor's edges for a pattern that is `undirected` or not; "Query timed out"
// when the deadline passes.
[[nodiscard]] Result<std::uint64_t, std::string> for_each_node_edge(
    const GraphBackend& backend, std::uint32_t anchor, Direction walk, bool undirected,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type, Deadline deadline);

// The anchor's one-hop count for a pattern direction (none: without direction) and one type.
[[nodiscard]] Result<std::uint64_t, std::string> count_one_hop_edges(
    const GraphBackend& backend, std::uint32_t anchor, std::optional<Direction> direction,
    std::optional<std::uint64_t> type, std::optional<std::uint64_t> peer_type, Deadline deadline);

}  // namespace tarnel::engine::cypher
