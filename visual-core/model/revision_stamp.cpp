/*
 * Builds a stamp that owns its text, so the generation view may expire afterwards.
 */
#include "visual-core/model/revision_stamp.h"

#include <string>

namespace tarnel::visual {

RevisionStamp revision_stamp_new(std::string_view generation, std::uint64_t revision) {
  // std::to_string writes no leading zeros, which exact text comparison relies on.
  return RevisionStamp{std::string(generation), std::to_string(revision)};
}

}  // namespace tarnel::visual
