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
#include "visual-core/protocol/core_error.h"
#include "visual-core/session/revision_stamp.h"
#include "visual-core/session/session.h"
#include "visual-core/view/record_cell.h"
#include "visual-core/view/slice.h"
#include "visual-core/view/view_reference.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

// A Cypher request as decoded from the browser or an agent.
struct CypherRequest {
  std::string query;
  // Parameter name to JSON value.
  engine::json::Object params;
  std::optional<std::uint32_t> limit;
  // Read by the caller, which loads the answer into the view.
  bool as_graph = false;
};

struct RelationHandle {
  std::string generation;
  std::uint32_t edge_id = 0;
  NodeHandle source;
  NodeHandle target;

  friend bool operator==(const RelationHandle&, const RelationHandle&) = default;
};

// The entities one row refers to: at most 64 of each.
struct QueryRowReferences {
  std::vector<NodeHandle> nodes;
  std::vector<RelationHandle> relationships;
  bool truncated = false;

  friend bool operator==(const QueryRowReferences&, const QueryRowReferences&) = default;
};

struct QueryRelationship {
  std::uint32_t edge_id = 0;
  std::uint32_t source_id = 0;
  std::uint32_t target_id = 0;
  // The relationship type.
  std::string name;

  friend bool operator==(const QueryRelationship&, const QueryRelationship&) = default;
};

struct ClauseProfile {
  std::string clause_name;
  std::uint32_t rows_in = 0;
  std::uint32_t rows_out = 0;
  std::uint64_t elapsed_us = 0;

  friend bool operator==(const ClauseProfile&, const ClauseProfile&) = default;
};

// Members in their written order.
struct QueryTable {
  // One array per column, one cell per accepted row.
  std::vector<std::vector<RecordCell>> cells;
  std::optional<RevisionStamp> stamp;
  std::vector<QueryRowReferences> row_references;
  bool graph_references_truncated = false;
  std::uint32_t protocol_version = 10;
  std::vector<std::string> columns;
  // Same shape as `cells`.
  std::vector<std::vector<engine::json::Value>> data;
  BoundInfo bound;
  std::uint32_t elapsed_ms = 0;
  // Distinct, in first-seen order.
  std::vector<std::uint32_t> node_ids;
  std::vector<QueryRelationship> relationships;
  bool explain = false;
  std::vector<std::string> warnings;
  std::optional<std::vector<ClauseProfile>> profile;
};

inline constexpr std::uint32_t kQueryRowCap = 5000;
inline constexpr std::uint64_t kQueryTableBytes = 2'097'152;
inline constexpr std::uint64_t kQueryTableReservedBytes = 65'536;
inline constexpr std::uint64_t kQueryDataValueBytes = 4096;
inline constexpr std::size_t kQueryColumnLimit = 256;
inline constexpr std::uint64_t kQueryColumnNameBytes = 65'536;
inline constexpr std::size_t kQueryRowHandles = 64;
// A row's found node ids are each charged this many bytes beside its measured JSON.
inline constexpr std::uint64_t kQueryNodeIdCost = 12;

inline constexpr std::string_view kQueryColumnsReason =
    "query columns exceed the 256 column / 64 KiB name limit";
inline constexpr std::string_view kQueryDataValueReason = "serialized cell exceeds 4096 bytes";

// Runs the request and shapes its rows. Engine failures are the Query kind; too many or too long
// columns, and a table still over 2,097,152 bytes (long warnings or profile names), the Request
// kind.
[[nodiscard]] std::expected<QueryTable, CoreError> query_run_table(
    const engine::DirGraph& graph, const CypherRequest& request, QueryTimeout timeout,
    const std::optional<RevisionStamp>& stamp);

}  // namespace tarnel::visual
