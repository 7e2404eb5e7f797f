#pragma once
// The query table: one read-only Cypher query run for the viewer and shaped into a bounded,
// column-major table. Every value is carried twice: as plain JSON for charts and downloads
// ("data", integers of magnitude 2^53 or more as decimal text) and as a bounded `RecordCell` for
// display ("cells"), together with the graph entities each row refers to.
//
// Every limit is decided here, before anything is sent: the row cap (the request's limit below
// 5,000, else 5,000), the run's work budget and time-out, 4,096 bytes for one value's JSON, a
// cell's preview budget, 64 node and 64 relationship handles per row, 2,097,152 bytes for the whole
// table (65,536 of them kept for everything but the rows), 256 columns with 65,536 bytes of names.
// Rows are accepted in order while their measured cost fits, so the rows kept are always a prefix
// of the engine's rows; what did not fit shows in "bound" and the truncated flags, never silently.
//
// Without a stamp (the command line's export) the rows carry no handles, but "node_ids" and
// "relationships" still list the entities of the accepted rows.
//
// Thread safety: reads a shared graph; any thread may call it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/request.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/session/session.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

// Runs the request and shapes its rows. Engine failures are the Query kind; too many or too long
// columns, and a table still over 2,097,152 bytes (long warnings or profile names), the Request
// kind.
[[nodiscard]] std::expected<QueryTable, CoreError> query_run_table(
    const engine::DirGraph& graph, const CypherRequest& request, QueryTimeout timeout,
    const std::optional<RevisionStamp>& stamp);

}  // namespace tarnel::visual
