#pragma once
// Bringing a text index up to date with the nodes it covers, and telling whether it lags.
//
// A text index covers the node slots below its watermark, less the slots pending in its pending
// state (index_pending.h). A refresh takes that pending work and re-reads the text of every
// candidate slot (the pending slots, then the new slots from the old watermark up to the node slot
// bound); the number of affected documents (candidates that are live nodes of the type or that
// the index has a document for) picks the strategy:
//
//   below 100                      incremental: one document at a time
//   100 up to the threshold        batch: the candidates' documents, then one merge per term
//   above the threshold            full rebuild from the type's node list into a new core
//
// The threshold is 1,500, or 5,000 once the index holds 20,000 documents or more. A node that
// vanished, changed type or lost its text simply loses its document. The refresh counter moves
// only when a refresh did work.
//
// Thread safety: a refresh holds the index lock exclusively for its whole run and the pending
// mutex inside it; the staleness tests take no lock.

#include <cstdint>
#include <string_view>

#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine {

struct DirGraph;

// Refreshes `index`, registered for the node type `node_type`; the number of node slots examined
// (the node list's length for a full rebuild, the touched slots for a batch, the candidates for
// the incremental path); 0, changing nothing, when `read_only` is set or nothing is pending.
std::uint64_t text_index_build_batch(TextIndex& index, const DirGraph& graph,
                                     std::string_view node_type, bool read_only);

// The documents the index lacks: its pending count plus the node slots from its watermark up to
// the graph's node slot bound.
[[nodiscard]] std::uint64_t text_index_unindexed_count(const TextIndex& index,
                                                       const DirGraph& graph);
// Whether documents are unindexed.
[[nodiscard]] bool text_index_is_stale(const TextIndex& index, const DirGraph& graph);
// Whether documents are unindexed and no more of them than the index's auto-refresh limit.
[[nodiscard]] bool text_index_within_refresh_limit(const TextIndex& index, const DirGraph& graph);

}  // namespace tarnel::engine
