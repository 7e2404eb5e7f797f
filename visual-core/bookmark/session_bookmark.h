#pragma once
// Saving the shared view as a bookmark: whether it can be saved durably, and the capture itself.
//
// A durable bookmark names its members by durable key (node type and "id" value) under a verified
// fingerprint of the source, so that any later session over identical bytes can restore it; a
// session-only bookmark names them by handle and restores only into this session. Eligibility
// answers the saved-view list cheaply: it verifies the source (never hashes) and checks that every
// loaded or frozen-calculation member has a key of its own. A save tries the durable form first;
// any failure of that attempt is no refusal but the reason of a session-only bookmark.
//
// Every decision is taken on a copy of the view made under the read lock, so a saved bookmark
// matches the stamp it carries; nothing here changes the live view. Work that walks members runs
// under the session's query time-out ("bookmark preparation exceeded its deadline").
//
// Refusals of a save (request errors unless said): a revision conflict when the expected stamp is
// not current; "bookmark selection exceeds the loaded view bound" and "selected reference is not
// in the captured loaded view; load it or clear the selection before saving" for the selection and
// focus references; the session-only capture's own failure; the byte counter's text for a bookmark
// over 4 MiB.
//
// Thread safety: takes the session's read lock only while copying the view; any thread may call.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/bookmark.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/save_view.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

inline constexpr std::string_view kSaveInMemoryEligibilityText =
    "in-memory graph bookmarks are session-only and lost on close";
inline constexpr std::string_view kSaveLegacyEligibilityText =
    "legacy disk directory has no reliable published-generation identity";
inline constexpr std::string_view kSaveAbsentMemberText = "saved member is absent from this source";
inline constexpr std::string_view kSaveDuplicateKeysText =
    "loaded or frozen calculation members have duplicate source keys";
inline constexpr std::string_view kSaveInMemoryText =
    "in-memory graph has no verified file provenance";
inline constexpr std::string_view kSaveLegacyText =
    "legacy disk directory has no immutable published-generation identity";
inline constexpr std::string_view kSaveSelectionBoundText =
    "bookmark selection exceeds the loaded view bound";
inline constexpr std::string_view kSaveReferenceOutsideText =
    "selected reference is not in the captured loaded view; load it or clear the selection before "
    "saving";

enum class SaveStorage : std::uint8_t { Durable = 0, Session = 1 };

// "durable" or "session".
[[nodiscard]] std::string_view save_storage_name(SaveStorage storage);

struct SaveEligibility {
  // Why durable saving is not possible; absent when it is.
  std::optional<std::string> reason;
  SaveStorage storage = SaveStorage::Session;
  // True exactly when durable: the source bytes are hashed at save time.
  bool verification_required = false;

  friend bool operator==(const SaveEligibility&, const SaveEligibility&) = default;
};

struct SavedBookmark {
  std::vector<ViewReference> selected;
  Bookmark bookmark;
  RevisionStamp stamp;
  // The captured view's content revision in decimal digits.
  std::string content_revision;
  BookmarkSource source;

  friend bool operator==(const SavedBookmark&, const SavedBookmark&) = default;
};

// Whether the view can be saved durably now. Fails only when the view cannot be read ("shared
// state lock poisoned").
[[nodiscard]] std::expected<SaveEligibility, CoreError> session_save_eligibility(
    const Session& session);

// The view captured as a bookmark for saving, with `request`'s selection and focus.
[[nodiscard]] std::expected<SavedBookmark, CoreError> session_save_bookmark(
    const Session& session, const SaveView& request, const std::optional<RevisionStamp>& expected);

}  // namespace tarnel::visual
