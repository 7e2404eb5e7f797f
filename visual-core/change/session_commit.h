#pragma once
// The commit: the only write to a live session's view. Under the write lock it compares the
// change's base stamp with the live stamp and, when they are equal, replaces the live view whole by
// the finished one. Two changes computed from the same state can therefore never both be
// installed: the second finds a higher revision and is refused with a revision conflict, and the
// live view stays the first's. The commit moves no counter (the finished view carries them) and
// does no graph work and no encoding, so the lock is held only for the compare and the swap.
//
// A publisher that must keep commits and broadcasts in one order takes its own publication lock
// before the commit and holds it until the change is sent.

#include <expected>

#include "visual-core/change/completed_change.h"
#include "visual-core/model/core_error.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

// Installs `change` or returns the conflict (the change is discarded, the live view untouched). The
// view it replaced travels in the published change and is dropped with it.
[[nodiscard]] std::expected<PublishedChange, CoreError> session_commit_view(Session& session,
                                                                            CompletedChange change);

}  // namespace tarnel::visual
