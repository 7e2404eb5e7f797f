#pragma once
// The records of a query table: the table with its column-major data and cells, and the graph
// entities each row refers to. Plain data; the run that fills them is query/query_table.h (the
// request is the `CypherRequest` of model/request.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/relation_handle.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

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

}  // namespace tarnel::visual
