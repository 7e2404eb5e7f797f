#pragma once
// One hop of a pattern: from one node, through one edge pattern, to every node that satisfies the
// following node pattern. Three strategies:
//   - a single hop (no `var_length`): the node's edges in the pattern's directions (outgoing, then
//     incoming for `Both`, a self-loop reported once), each tested against the connection types,
//     the compiled edge condition, the edge's property conditions, the pre-bound node and the
//     target pattern; results carry the edge. On a disk graph an anonymous hop without conditions
//     reads the neighbour lists directly and yields node references;
//   - a reachability search (variable length, minimum at most 1, no path wanted): breadth-first,
//     each reachable node once with the hop count of its first walk and no steps; an undirected
//     search asks a bounded cycle search whether the start lies on a cycle;
//   - a path enumeration (every other variable-length edge): every walk that uses no edge twice,
//     breadth-first by walk, with its steps.
// Result order: single hop by direction then adjacency order; reachability breadth-first (the
// start's cycle first); enumeration breadth-first by popped walk, then candidate order.
// Adjacency order is each backend's own.
//
// A connection type the graph does not know matches nothing (a variable-length edge of minimum 0
// still yields its start). Variable-length strategies do not evaluate the compiled edge condition
// nor the pre-bound node: the executor filters pre-bound targets afterwards.
//
// Failures: "Query timed out" / "Query cancelled", tested every 512 queue pops (256 in the cycle
// search) and every 1,048,576 edges of one node's scan; the materialisation ceiling of the path
// enumeration; the node tests' internal errors.
//
// Requires: a read scope of the graph's arena is open (`arena_begin_read`) for as long as the
// results are used; the matcher's run holds one over all its hops, on its pool's workers too.
//
// Thread safety: reads the graph and the pattern only; parallel callers each pass their own
// `VisitedSet`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"

namespace tarnel::engine::cypher {

// The visited nodes of one reachability search, reused by every search of an executor run: a
// small hash set while few nodes are visited, then a byte map stamped with the search's
// generation, so that a new search costs no clearing. One per worker.
struct VisitedSet {
  std::unordered_set<std::uint32_t> sparse;
  std::vector<std::uint8_t> dense;  // empty: not yet dense
  std::uint8_t generation = 0;
};

// Switches to the dense form of `bound` bytes (at least the sparse members' count), generation 1.
void visited_set_densify(VisitedSet& visited, std::uint64_t bound);

using HopResults = std::vector<std::pair<std::uint32_t, BindingValue>>;

namespace hop_detail {
struct HopContext;
}

// What every start node of one hop shares (the edge's types and directions, whether the graph
// knows a type of it), made once for the hop. Borrows the executor and the patterns.
struct PreparedHop {
  PreparedHop(const PatternExecutor& executor, const EdgePattern& edge, const NodePattern& target);
  ~PreparedHop();
  PreparedHop(const PreparedHop&) = delete;
  PreparedHop& operator=(const PreparedHop&) = delete;

  std::unique_ptr<hop_detail::HopContext> context;
  bool matches_nothing = false;  // the edge names only types the graph does not know
  // The hop enumerates walks (a variable-length edge that wants its paths or a minimum above 1).
  bool enumerates_paths = false;
};

// The hop's results from `start`. With `limited`, stops once `limit` results exist.
[[nodiscard]] Result<HopResults, std::string> match_prepared_hop(
    const PreparedHop& hop, std::uint32_t start, bool limited, std::uint64_t limit,
    std::optional<std::uint32_t> prebound, VisitedSet& visited);

// The nodes the results of `match_prepared_hop` end at, in its order, for a caller that needs
// nothing else of them: a path enumeration then holds no walk per result (other hops gain nothing
// by it).
[[nodiscard]] Result<std::vector<std::uint32_t>, std::string> match_prepared_hop_ends(
    const PreparedHop& hop, std::uint32_t start, bool limited, std::uint64_t limit,
    std::optional<std::uint32_t> prebound, VisitedSet& visited);

}  // namespace tarnel::engine::cypher
