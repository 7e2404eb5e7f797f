#pragma once
// A change computed on a private copy of the view and made ready to publish: the stamp of the view
// it was computed from, the finished view, and what is published once it is installed. The commit
// (session_commit.h) installs the view only when the live view still has the base stamp, and hands
// the publication part back to the caller.

#include <optional>
#include <string>

#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slice.h"

namespace tarnel::visual {

// What the commit hands back to the publisher.
struct PublishedChange {
  std::optional<Focus> focus;
  std::optional<std::string> request_id;
  // True for revisions that replace the whole view (a restore, a recovery, a saved-view marker).
  bool restored = false;
};

struct CompletedChange {
  // Session generation and the revision of the view the change was computed from.
  RevisionStamp base;
  // The finished view, its counters already moved.
  SharedView view;
  PublishedChange published;
};

}  // namespace tarnel::visual
