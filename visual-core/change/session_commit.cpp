#include "visual-core/change/session_commit.h"

#include <memory>
#include <utility>

#include "visual-core/session/revision_check.h"

namespace tarnel::visual {

std::expected<PublishedChange, CoreError> session_commit_view(Session& session,
                                                              CompletedChange change) {
  std::shared_ptr<SharedView> replaced;
  {
    TARNEL_TRY(auto guard, session.state().write());
    const RevisionStamp current = revision_stamp_new(session.generation(), guard.view().revision);
    TARNEL_TRY_VOID(session_check_expected_stamp(change.base, current));
    // The old view is destroyed after the lock is released: dropping a large view is work the
    // readers need not wait for.
    replaced = guard.replace(std::move(change.view));
  }
  return std::move(change.published);
}

}  // namespace tarnel::visual
