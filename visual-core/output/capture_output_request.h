#pragma once
// The inputs a render or an export download is captured against: the scope it covers and the view
// revision and subset revision its preview was made from, so that a view that changed since the
// preview is refused rather than silently captured.

#include <string>

#include "visual-core/model/revision_stamp.h"
#include "visual-core/output/output_scope.h"

namespace tarnel::visual {

struct CaptureOutputRequest {
  OutputScope scope = OutputScope::Visible;
  RevisionStamp expected;
  // Decimal digits, compared as text.
  std::string subset_revision;

  friend bool operator==(const CaptureOutputRequest&, const CaptureOutputRequest&) = default;
};

}  // namespace tarnel::visual
