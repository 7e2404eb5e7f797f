#pragma once
// `SharedWireMeta`: the record of a SHARED_UPDATE message, the complete snapshot of one revision
// with the facts about the change that made it. A client that receives it replaces its view with
// the snapshot; there is no incremental form. Members in the order of its JSON keys (the writer is
// protocol/shared_update.h).
//
// A broadcast revision's record is cloned from the session's publication; the record that a newly
// attached client receives is built from the current snapshot alone and reports no change:
// restored false, compacted false, request_id, focus and mutation_kind null.

#include <optional>
#include <string>

#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/slice.h"

namespace tarnel::visual {

struct SharedWireMeta {
  // The view was replaced whole rather than changed by an action.
  bool restored = false;
  // The change was a slice that compacted the slot space: slot numbers are renumbered.
  bool compacted = false;
  SharedSnapshotMeta snapshot;
  std::optional<std::string> request_id;
  std::optional<Focus> focus;
  // The slice's kind; absent when the change was not a slice.
  std::optional<MutationKind> mutation_kind;

  friend bool operator==(const SharedWireMeta&, const SharedWireMeta&) = default;
};

// What a record says about the change beside its snapshot (the members of `SharedWireMeta` but the
// snapshot), so that a publication's snapshot can be written in place (shared_update.h).
struct SharedChangeFacts {
  bool restored = false;
  bool compacted = false;
  std::optional<std::string> request_id;
  std::optional<Focus> focus;
  std::optional<MutationKind> mutation_kind;
};

// The facts of a published revision.
[[nodiscard]] SharedChangeFacts shared_publication_facts(const SharedPublication& publication);

// The facts of `meta`.
[[nodiscard]] SharedChangeFacts shared_wire_meta_facts(const SharedWireMeta& meta);

// The record of a published revision, owning copies of its data. The points and links stay in the
// publication; the caller hands them to the encoder beside the record.
[[nodiscard]] SharedWireMeta shared_publication_clone(const SharedPublication& publication);

// The record a newly attached client receives for the current snapshot.
[[nodiscard]] SharedWireMeta shared_wire_meta_for_sync(SharedSnapshotMeta snapshot);

}  // namespace tarnel::visual
