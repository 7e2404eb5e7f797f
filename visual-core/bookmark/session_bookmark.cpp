/*
 * Turns a copy of the session's view into a bookmark and tells beforehand whether a durable one is
 * possible. Both entry points clone the view first and do all later work on that clone, under a
 * stop condition taken once from the session. Saving attempts members named by type and key; when
 * that attempt returns a reason instead, the same clone is captured again with handles, and the
 * reason travels inside the bookmark's source. The eligibility answer walks the same obstacles in
 * its own order and reports the first as text. Focus and the size count come last, on whichever
 * bookmark resulted.
 */
#include "visual-core/bookmark/session_bookmark.h"

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <variant>

#include "engine/base/json/writer.h"
#include "visual-core/bookmark/bookmark_capture.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_bookmark.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"
#include "visual-core/session/source_identity.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

// The reason durable saving is not possible, or none.
std::optional<std::string> save_durable_reason(const Session& session, const SharedView& view,
                                               const engine::CallDeadline& deadline) {
  // Members come from two places: node slots, and nodes that hold a value in a derived column even
  // when no slot shows them. Type slots contribute nothing.
  std::vector<std::uint32_t> nodes;
  for (const SlotEntry& entry : view.slots.entries) {
    if (const auto* node = entry.as<SlotEntry::Node>()) nodes.push_back(node->node);
  }
  for (const auto& [key, column] : view.derived) {
    for (const auto& [node, value] : column.values) nodes.push_back(node);
  }
  // A node that is both loaded and in one or more columns appears several times here. Without this
  // step its second visit would find its own key in `keys` and be reported as a duplicate.
  std::ranges::sort(nodes);
  nodes.erase(std::ranges::unique(nodes).begin(), nodes.end());

  const engine::DirGraph& graph = *session.store();
  std::set<std::string> keys;
  for (const std::uint32_t node : nodes) {
    if (auto due = bookmark_deadline_check(deadline); !due) return due.error();
    auto type = view_node_type_name(graph, node);
    if (!type) return core_error_display(type.error());
    if (!*type) return std::string(kSaveAbsentMemberText);
    auto key = bookmark_member_key(graph, node);
    if (!key) return key.error();
    // The type is written beside the key, so equal key values under two different types stay
    // distinct, while two nodes that share both produce the same text and end the check.
    std::string text = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
      TARNEL_TRY_VOID(w.begin_array());
      TARNEL_TRY_VOID(w.string(**type));
      TARNEL_TRY_VOID(wire_write_typed_value(w, *key));
      return w.end_array();
    });
    if (!keys.insert(std::move(text)).second) return std::string(kSaveDuplicateKeysText);
  }
  return std::nullopt;
}

// Every reference must name something the copied view holds. The bound compares list lengths, so a
// repeated reference counts each time: three references to one node fail against a view of two
// slots.
std::expected<void, CoreError> save_check_references(const Session& session, const SharedView& view,
                                                     std::span<const ViewReference> references) {
  if (references.size() > view.slots.entries.size()) {
    return std::unexpected(CoreError::request(std::string(kSaveSelectionBoundText)));
  }
  for (const ViewReference& reference : references) {
    bool in_view = false;
    if (const auto* node = reference.as<ViewReference::Node>()) {
      // The generation is compared before the node id, because a handle from another generation
      // could carry a number that happens to be loaded here and would then select an unrelated
      // node.
      in_view = node->handle.generation == session.generation() &&
                view.slots.node_slots.contains(node->handle.node_id);
    } else {
      in_view = view.slots.type_slots.contains(reference.as<ViewReference::Type>()->name);
    }
    if (!in_view)
      return std::unexpected(CoreError::request(std::string(kSaveReferenceOutsideText)));
  }
  return {};
}

// The durable bookmark of `view`, or the reason it cannot be one.
std::expected<Bookmark, std::string> save_capture_durable(const Session& session,
                                                          const SharedView& view,
                                                          const engine::CallDeadline& deadline) {
  const std::shared_ptr<SourceIdentity>& source = session.source();
  if (!source) return std::unexpected(std::string(kSaveInMemoryText));
  auto fingerprint = source_identity_fingerprint(*source, deadline, false);
  if (!fingerprint) return std::unexpected(core_error_display(fingerprint.error()));
  // The call can succeed and still hold no fingerprint; that is the legacy case, kept apart from a
  // failed read so that the reason names it.
  if (!*fingerprint) return std::unexpected(std::string(kSaveLegacyText));

  const engine::DirGraph& graph = *session.store();
  std::vector<BookmarkMember> members;
  // Members are collected in slot order from loaded nodes only; nodes that occur only in derived
  // columns are not added to this list.
  for (const SlotEntry& entry : view.slots.entries) {
    if (auto due = bookmark_deadline_check(deadline); !due) return std::unexpected(due.error());
    const auto* node = entry.as<SlotEntry::Node>();
    if (!node) continue;
    // The type as the graph names it, as eligibility and member resolution read it.
    auto type = view_node_type_name(graph, node->node);
    if (!type) return std::unexpected(core_error_display(type.error()));
    if (!*type) return std::unexpected(std::string(kSaveAbsentMemberText));
    auto key = bookmark_member_key(graph, node->node);
    if (!key) return std::unexpected(std::move(key).error());
    members.push_back(BookmarkMember{BookmarkMember::Key{std::string(**type), std::move(*key)}});
  }
  // Resolves the keys just written back against the same graph before anything is captured. Only a
  // failure matters, and the resolved result is dropped: keys that cannot be resolved now could
  // not be relied on at restore.
  if (auto resolved = bookmark_resolve_members(graph, members, session.generation(), deadline);
      !resolved) {
    return std::unexpected(std::move(resolved).error());
  }
  return bookmark_capture_view(graph, session.generation(), view,
                               BookmarkSource{BookmarkSource::Durable{std::move(**fingerprint)}},
                               std::move(members), deadline);
}

}  // namespace

std::string_view save_storage_name(SaveStorage storage) {
  return storage == SaveStorage::Durable ? "durable" : "session";
}

// A source obstacle is an ordinary session-only answer, not an error; only a failed clone is
// returned as one. Source checks precede the clone, so an in-memory or legacy session never copies
// its view or walks members.
std::expected<SaveEligibility, CoreError> session_save_eligibility(const Session& session) {
  const auto session_only = [](std::string reason) {
    return SaveEligibility{std::move(reason), SaveStorage::Session, false};
  };
  const engine::CallDeadline deadline = session_work_stop(session);
  const std::shared_ptr<SourceIdentity>& source = session.source();
  if (!source) return session_only(std::string(kSaveInMemoryEligibilityText));
  if (auto verified = source_identity_verify(*source); !verified) {
    return session_only(core_error_display(verified.error()));
  }
  if (source->kind == SourceKind::Legacy) {
    return session_only(std::string(kSaveLegacyEligibilityText));
  }
  auto view = session_clone_view(session);
  if (!view) return std::unexpected(std::move(view).error());
  if (auto reason = save_durable_reason(session, *view, deadline)) {
    return session_only(std::move(*reason));
  }
  return SaveEligibility{std::nullopt, SaveStorage::Durable, true};
}

std::expected<SavedBookmark, CoreError> session_save_bookmark(
    const Session& session, const SaveView& request, const std::optional<RevisionStamp>& expected) {
  auto view = session_clone_view(session);
  if (!view) return std::unexpected(std::move(view).error());
  // The stamp is built from the clone's own revision, so the comparison with `expected` and the
  // stamp returned at the end describe exactly the state that is captured.
  RevisionStamp stamp = revision_stamp_new(session.generation(), view->revision);
  if (expected) TARNEL_TRY_VOID(session_check_expected_stamp(*expected, stamp));
  if (request.selected) {
    // A requested selection replaces the one in the copy and is returned from there. Without one,
    // the copy keeps the selection it was cloned with.
    TARNEL_TRY_VOID(save_check_references(session, *view, *request.selected));
    view->selected = *request.selected;
  }
  const engine::CallDeadline deadline = session_work_stop(session);

  auto bookmark = save_capture_durable(session, *view, deadline);
  if (!bookmark) {
    // Handles need neither a type nor a key, so a missing or duplicate key that stopped the
    // durable form does not matter here. The deadline is the one the first attempt already used;
    // no fresh time is granted.
    std::vector<BookmarkMember> members;
    for (const SlotEntry& entry : view->slots.entries) {
      if (const auto* node = entry.as<SlotEntry::Node>()) {
        members.push_back(
            BookmarkMember{BookmarkMember::Handle{NodeHandle{session.generation(), node->node}}});
      }
    }
    // The reason is copied into the source before the next statement assigns over `bookmark`,
    // which would destroy the error text.
    BookmarkSource source{BookmarkSource::SessionOnly{session.generation(), bookmark.error()}};
    bookmark = bookmark_capture_view(*session.store(), session.generation(), *view,
                                     std::move(source), std::move(members), deadline);
    if (!bookmark) return std::unexpected(CoreError::request(std::move(bookmark).error()));
  }

  // A request without focus leaves whatever the capture put there. References pass the same check
  // as the selection, then are translated through an index built from the slots of this copy.
  if (request.focus) {
    if (const auto* focus = std::get_if<BookmarkFocusRequest::References>(&request.focus->focus)) {
      TARNEL_TRY_VOID(save_check_references(session, *view, focus->references));
      auto references =
          bookmark_references_from_view(focus->references, bookmark_member_index(view->slots));
      if (!references) return std::unexpected(CoreError::request(std::move(references).error()));
      bookmark->focus = BookmarkFocus{BookmarkFocus::References{std::move(*references)}};
    } else {
      bookmark->focus = BookmarkFocus{BookmarkFocus::Fit{}};
    }
  }

  // Counted after focus is set, since focus is part of what is stored and can add to the size.
  if (auto size = wire_count_bookmark(*bookmark); !size) {
    return std::unexpected(CoreError::request(std::move(size).error()));
  }
  // Copied out first: the initialisers below run left to right, and the bookmark has been moved
  // from by the time the last field is filled.
  BookmarkSource source = bookmark->source;
  return SavedBookmark{std::move(view->selected), std::move(*bookmark), std::move(stamp),
                       std::to_string(view->content_revision), std::move(source)};
}

}  // namespace tarnel::visual
