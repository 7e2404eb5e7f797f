/*
 * Names the kind of a source's fingerprint; Legacy leaves the switch and ends at the empty result.
 */
#include "visual-core/model/source_fingerprint.h"

namespace tarnel::visual {

std::optional<std::string_view> source_kind_fingerprint_name(SourceKind kind) {
  switch (kind) {
    case SourceKind::File:
      return "file-sha256";
    case SourceKind::PublishedGeneration:
      return "published-generation";
    case SourceKind::Legacy:
      break;
  }
  return std::nullopt;
}

}  // namespace tarnel::visual
