#pragma once
// The actions that put graph content into a view or take it out: loading nodes by handle, loading
// entities (nodes and the relations between them, by handle), browsing the members of a node
// type, a Cypher query loaded as a graph, collapsing one slot and resetting to the meta-graph.
//
// The loading actions check everything about their request against the graph first (handle
// counts, handle generations, that every node and relation exists as the handles describe it),
// with no view lock held, then hand the nodes and relations to the loader (view/load_into_view.h),
// which applies the load budget under the write lock of the private session value. Collapse and
// reset tombstone slots under that write lock and finish the slice there.

#include <cstdint>
#include <expected>

#include "visual-core/model/core_error.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/request.h"
#include "visual-core/view/view_slice.h"

namespace tarnel::visual {

class Session;

// At most 5000 handles, all of this session's generation, each naming a node of this snapshot
// ("node {} is absent from this source snapshot"); repeated handles load once. Loaded with the
// mutation kind search and the bound {n, n, false}.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_load_nodes(
    Session& session, const LoadNodesRequest& request);

// At most 5000 node handles and 20000 relation handles, of this generation; each relation must be
// a live edge whose stored ends are its handles' nodes; the nodes with the relations' ends may
// number at most 5000. Loaded with the mutation kind query.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_load_entities(
    Session& session, const LoadEntitiesRequest& request);

// The first members of the type in index order: the request's limit capped at 5000, or 1000; the
// bound's total is the type's member count. "unknown node type {}" for a type the index lacks.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_browse_type(
    Session& session, const BrowseTypeRequest& request);

// The node and relation references of a query table loaded into the view (mutation kind query,
// bound {n, n, false}); a table whose reference collection was cut short is refused.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_load_query_table(Session& session,
                                                                          const QueryTable& table);

// Tombstones what `slot` shows (a type slot: its loaded nodes; a node slot: itself; a tombstone:
// nothing) and finishes a collapse slice. "slot {} is not in this view" past the end.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_collapse(Session& session,
                                                                  std::uint32_t slot);

// Tombstones every loaded node and finishes a collapse slice; type slots, meta edges and every
// setting stay.
[[nodiscard]] std::expected<ViewSlice, CoreError> action_reset(Session& session);

}  // namespace tarnel::visual
