#pragma once
// Writing a disk graph's dirty records back (see disk_changes.h).
//
// Edge records become overrides of the edge property store (an empty list clears the edge's
// properties). Node records are grouped by their node's type; each type's column store is copied
// once (columns stay shared until written), the group's titles and properties are written into the
// copy, and the copy replaces the store. A property with no column yet gets one of the kind its
// value's tag names ("uniqueid", "int64", "float64", "string", "bool", "date", else "mixed"); a
// column that refuses a value's kind becomes mixed. A group whose records change nothing costs no
// copy. A record whose node was removed marks its row empty (when the store keeps per-row flags).
// Writes past a store's rows are skipped; a type without a column store is skipped.
//
// Every flush empties the keep-alive arena: no record reference handed out before it survives.
// Nodes whose stored values changed are recorded in the stored property-index change tracker, so
// stored indexes stop being served for them.
//
// Errors: a growth failure is returned as an error value; the records not yet written stay dirty
// for the next flush, and every store is either replaced whole or left as it was.
//
// Thread safety: exclusive access to the graph; no reader may hold an arena reference across it.

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine {

// Writes back every dirty edge record, then every dirty node record, then empties the arena.
[[nodiscard]] Status<IoError> disk_flush_pending_records(DiskGraph& g);

// The node half of the flush.
[[nodiscard]] Status<IoError> disk_flush_node_records(DiskGraph& g);

}  // namespace tarnel::engine
