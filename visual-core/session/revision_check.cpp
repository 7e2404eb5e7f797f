/*
 * Compares two stamps and turns a mismatch into a conflict that carries both. A revision ahead of
 * the current one is refused just like one behind it.
 */
#include "visual-core/session/revision_check.h"

namespace tarnel::visual {

std::expected<void, CoreError> session_check_expected_stamp(const RevisionStamp& expected,
                                                            const RevisionStamp& current) {
  if (expected.generation == current.generation && expected.revision == current.revision) {
    return {};
  }
  return std::unexpected(CoreError::conflict(revision_conflict_new(expected, current)));
}

}  // namespace tarnel::visual
