#pragma once
// The loader: every action that puts graph content into the shared view (loading nodes by handle,
// loading entities, browsing a type, a query loaded as a graph, an expansion) ends here. It checks
// the load budget, gives the new nodes slots, adds the relations between loaded slots and finishes
// the slice the change publishes.
//
// The budget bounds what a browser has to hold: at most 5000 loaded instance nodes, 20000
// relations and 2 MiB of wire data for the whole loaded view. A change that would cross a limit is
// refused, telling the user to collapse content first, and leaves the view exactly as it was: the
// cheap count checks run before any record is built, the new records are measured (never built as
// JSON) against a running budget as they are made, everything is done on a copy of the slot table,
// and the copy replaces the view's table only once every check has passed.
//
// Nodes that are not live in this graph are skipped silently, and relations whose ends have no
// slot are skipped and make the link bound truncated. A relation whose edge id is already in the
// view is dropped as a duplicate, yet counted as added.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "visual-core/model/core_error.h"
#include "visual-core/model/slice.h"
#include "visual-core/view/view_slice.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;

// The load budget.
inline constexpr std::uint32_t kLoadedNodeLimit = 5000;
inline constexpr std::uint32_t kLoadedRelationLimit = 20000;
// Of the whole loaded view, of one node title, and of the new node and new edge records each.
inline constexpr std::uint64_t kLoadedViewByteLimit = 2'097'152;
// The allowance for the point and link arrays and the envelope: 1024 bytes plus 8 per slot and 8
// per edge.
inline constexpr std::uint64_t kLoadFixedAllowance = 1024;
inline constexpr std::uint64_t kLoadBytesPerSlot = 8;
inline constexpr std::uint64_t kLoadBytesPerEdge = 8;

// A relation offered for loading.
struct LoadRelation {
  // The engine's edge index.
  std::uint32_t edge_id = 0;
  // Engine node indices.
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  // The relationship type.
  std::string name;

  friend bool operator==(const LoadRelation&, const LoadRelation&) = default;
  friend auto operator<=>(const LoadRelation&, const LoadRelation&) = default;
};

// Loads `nodes` (engine node indices, in load order) and the `relations` between loaded nodes into
// the view of `session` and finishes the slice of `kind` with the node bound `bound`.
// `hidden_relations` counts relations the caller already dropped (an expansion's skipped ones); it
// adds to the link bound's total. `rows` is the bound of the query rows the nodes were read from,
// for the slice's banner. Runs wholly under the write lock of `session`, which must be a
// private value (`session_with_view`) for a change.
//
// Refusals (request errors; the view is left as it was):
//   "loaded view exceeds the 5000 node limit; collapse content before adding more"
//   "loaded view exceeds the 20000 relation limit; collapse content before adding more"
//   "node title exceeds the bounded value limit" (a non-string title too large for a cell)
//   "node title exceeds the loaded-view byte ceiling" (a string title over 2 MiB)
//   "loaded view would contain {} nodes and {} relations; limits are 5000 nodes and 20000
//    relations. Collapse content before adding more"
//   the byte counter's "serialized value exceeds its {} byte limit", for the new node records, the
//   new edge records, or the whole view (whose limit is 2 MiB less the fixed allowance).
[[nodiscard]] std::expected<ViewSlice, CoreError> session_load_into_view(
    Session& session, MutationKind kind, std::span<const std::uint32_t> nodes,
    std::span<const LoadRelation> relations, BoundInfo bound, std::uint64_t hidden_relations,
    std::optional<BoundInfo> rows = std::nullopt);

// The slice node of a live node at `slot`: its handle in `generation`, typed and plain keys, type
// name and title text; none for a node that is not live. Fails with the two title refusals above,
// or the interner's internal error for a type key it lacks.
[[nodiscard]] std::expected<std::optional<SliceNode>, CoreError> slice_node_of(
    const engine::DirGraph& graph, const std::string& generation, std::uint32_t node,
    std::uint32_t slot);

}  // namespace tarnel::visual
