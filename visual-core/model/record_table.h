#pragma once
// A records page: chosen fields of chosen nodes as a table of bounded cells. Each column names
// one field (a stored property or a retained calculation's derived column) and lists the value
// types its cells hold; each row is one requested node with its slot in the view (none when the
// node is not loaded), whether the subset shows it, and one cell per column in column order.
//
// Plain data: copies are deep, concurrent reads are safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct RecordColumn {
  FieldRef field;
  std::string name;
  // "type" spellings of the column's typed values, unique and in ascending byte order.
  std::vector<std::string> types;

  friend bool operator==(const RecordColumn&, const RecordColumn&) = default;
};

struct RecordRow {
  NodeHandle handle;
  std::optional<std::uint32_t> slot;
  bool visible = false;
  std::vector<RecordCell> cells;

  friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

struct RecordTable {
  RevisionStamp stamp;
  std::string subset_revision;
  std::string generation;
  std::vector<RecordColumn> columns;
  std::vector<RecordRow> rows;
  BoundInfo bound;
  std::optional<std::uint32_t> next_offset;
  std::string missing_semantics;

  friend bool operator==(const RecordTable&, const RecordTable&) = default;
};

}  // namespace tarnel::visual
