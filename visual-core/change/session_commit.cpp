#include "visual-core/change/session_commit.h"

#include <memory>
#include <utility>

#include "visual-core/session/revision_check.h"

namespace tarnel::visual {

std::expected<PublishedChange, CoreError> session_commit_view(Session& session,
                                                              CompletedChange change) {
  {
    TARNEL_TRY(auto guard, session.state().write());
    const RevisionStamp current = revision_stamp_new(session.generation(), guard.view().revision);
    TARNEL_TRY_VOID(session_check_expected_stamp(change.base, current));
    // The old view is dropped with the published change, after the lock is released and after the
    // publisher has broadcast it: dropping a large view is work neither the readers nor the
    // sockets need wait for.
    change.published.replaced = guard.replace(std::move(change.view));
  }
  return std::move(change.published);
}

}  // namespace tarnel::visual
