#pragma once
// The answer to opening one cell further: the view state it was read under, the node and field,
// the path of keys and indexes from the field's value to the value shown, that value's cell, and
// one page of it when the field-detail code offers one (field_detail_page.h).
//
// Plain data: copies are deep, concurrent reads are safe.

#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/field_detail.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct FieldDetailResponse {
  RevisionStamp stamp;
  std::string subset_revision;
  NodeHandle handle;
  std::string field;
  std::vector<FieldPathSegment> path;
  RecordCell cell;
  std::optional<FieldDetailPage> page;

  friend bool operator==(const FieldDetailResponse&, const FieldDetailResponse&) = default;
};

}  // namespace tarnel::visual
