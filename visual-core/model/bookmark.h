#pragma once
// `Bookmark`: the saved form of a shared view, written so that the view can be rebuilt later in
// the same session or, when the graph's source can be identified, in a later session on the same
// source. Members are listed in their document order; capture always writes version 2, and a
// version 1 document (read back from older storage) has neither `calculations` nor `channels`.
//
// A durable bookmark names its nodes by (node type, "id" value) keys and carries the fingerprint
// of its source; a session-only bookmark names them by node handles and is only meaningful inside
// the session whose generation it carries. A node's position in `members` is its member index,
// which references, relations and positions use.
//
// Plain data: copies are deep, concurrent reads are safe.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "visual-core/model/bookmark_layout.h"
#include "visual-core/model/bookmark_reference.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/source_fingerprint.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

// The two document versions the viewer reads; capture writes the newer one.
inline constexpr std::uint32_t kBookmarkVersionLegacy = 1;
inline constexpr std::uint32_t kBookmarkVersion = 2;

struct BookmarkSource {
  struct Durable {
    SourceFingerprint source;
    friend bool operator==(const Durable&, const Durable&) = default;
  };
  struct SessionOnly {
    std::string generation;
    // Why the bookmark could not be durable.
    std::string reason;
    friend bool operator==(const SessionOnly&, const SessionOnly&) = default;
  };

  std::variant<Durable, SessionOnly> origin = SessionOnly{};

  [[nodiscard]] bool is_durable() const { return std::holds_alternative<Durable>(origin); }
  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&origin);
  }

  friend bool operator==(const BookmarkSource&, const BookmarkSource&) = default;
};

// One loaded source relation between two members.
struct BookmarkRelation {
  std::uint32_t edge_id = 0;
  std::uint32_t source_member = 0;
  std::uint32_t target_member = 0;
  std::string name;
  // 64 lowercase hexadecimal digits (bookmark_capture.h, `relation_fingerprint`).
  std::string attributes_sha256;

  friend bool operator==(const BookmarkRelation&, const BookmarkRelation&) = default;
};

struct BookmarkFocus {
  // Frame everything.
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct References {
    std::vector<BookmarkReference> references;
    friend bool operator==(const References&, const References&) = default;
  };

  std::variant<Fit, References> target = Fit{};

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&target);
  }

  friend bool operator==(const BookmarkFocus&, const BookmarkFocus&) = default;
};

// One frozen calculation column, its values keyed by member.
struct BookmarkDerivedField {
  std::string calculation_id;
  std::string column;
  std::string input_subset_revision;
  std::vector<std::pair<BookmarkMember, TypedValue>> values;

  friend bool operator==(const BookmarkDerivedField&, const BookmarkDerivedField&) = default;
};

struct BookmarkChannels {
  std::optional<FieldRef> color_field;
  std::optional<FieldRef> size_field;

  friend bool operator==(const BookmarkChannels&, const BookmarkChannels&) = default;
};

struct Bookmark {
  std::uint32_t version = kBookmarkVersion;
  BookmarkSource source;
  std::vector<BookmarkMember> members;
  std::vector<BookmarkRelation> relations;
  std::vector<SubsetFilter> predicates;
  std::optional<std::string> color_by;
  std::optional<std::string> size_by;
  std::optional<std::string> caption_by;
  PresentationSettings presentation;
  std::vector<BookmarkReference> highlighted;
  std::vector<BookmarkReference> selected;
  std::optional<BookmarkFocus> focus;
  BookmarkLayout layout;
  std::vector<BookmarkDerivedField> derived;
  std::optional<std::vector<CalculationMeta>> calculations;
  std::optional<BookmarkChannels> channels;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

}  // namespace tarnel::visual
