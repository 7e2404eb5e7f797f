#pragma once
// A change computed on a private copy of the view and made ready to publish: the stamp of the view
// it was computed from, the finished view, its publication and the action's outcome. The commit
// (session_commit.h) installs the view only when the live view still has the base stamp, and hands
// everything else back to the caller, who broadcasts the publication and answers the requester
// with the outcome.

#include <memory>
#include <optional>
#include <string>

#include "visual-core/actions/session_action.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slice.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::visual {

// A request to associate the finished view with a saved view.
struct SavedViewRequest {
  // Kept as given, surrounding blanks included.
  std::string name;
  SavedViewStorage storage = SavedViewStorage::Session;

  friend bool operator==(const SavedViewRequest&, const SavedViewRequest&) = default;
};

// What the submitter says about a change beside the view it computed.
struct ChangeDescriptor {
  // What the recovery history records; none leaves no checkpoint (focus, highlight).
  std::optional<HistoryAction> action;
  // The slots a focus request asks clients to bring into view.
  std::optional<Focus> focus;
  std::optional<std::string> request_id;
  std::optional<SavedViewRequest> marker;
  // The view was replaced whole (a restore, a recovery, a saved-view marker).
  bool restored = false;
};

// What the commit hands back to the publisher.
struct PublishedChange {
  // The snapshot of the installed view with its arrays, and what clients are told about the change
  // (restored, the slice's kind and compaction, request_id, focus).
  SharedPublication publication;
  ActionOutcome outcome;
  std::optional<Focus> focus;
  std::optional<std::string> request_id;
  bool restored = false;
  // The SHARED_UPDATE frame of the publication's record, written and measured while the change
  // was prepared (shared_update.h); empty when the change was put together without it, and the
  // publisher then writes it.
  Frame record;
  // The view the commit replaced, kept until this change is dropped: its memory goes back after
  // the publisher has handed the update to the sockets, not on the way there.
  std::shared_ptr<const SharedView> replaced;
};

struct CompletedChange {
  // Session generation and the revision of the view the change was computed from.
  RevisionStamp base;
  // The finished view, its counters already moved.
  SharedView view;
  PublishedChange published;
};

}  // namespace tarnel::visual
