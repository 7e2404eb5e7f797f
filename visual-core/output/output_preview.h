#pragma once
// `OutputPreview`: what a render or an export of the view will contain, answered before the
// download so that the download can repeat the capture and prove it is the same: the capture's
// stamp and subset revision, its scope, its node and relation counts, the output format, the
// digest of the settings that decide the output, and the notes that explain it (the scope's
// semantics first, then the format's). Plain data; the capture fills it.

#include <cstdint>
#include <string>
#include <vector>

#include "visual-core/model/revision_stamp.h"
#include "visual-core/output/output_scope.h"

namespace tarnel::visual {

struct OutputPreview {
  RevisionStamp stamp;
  std::string subset_revision;
  OutputScope scope = OutputScope::Visible;
  std::uint32_t nodes = 0;
  std::uint32_t edges = 0;
  // "svg" or "png" for a picture, the export format's name for a file.
  std::string format;
  // 64 lower-case hexadecimal characters.
  std::string preview_digest;
  std::vector<std::string> notes;

  friend bool operator==(const OutputPreview&, const OutputPreview&) = default;
};

}  // namespace tarnel::visual
