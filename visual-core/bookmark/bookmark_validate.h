#pragma once
// Whether a `Bookmark` document is one the viewer can restore, decided on the document alone,
// before anything of it is applied: it runs on every bookmark read back from storage and again at
// the start of every restore. Whether its members, references and relations still match the graph
// is decided later, by member resolution and restore.
//
// The checks run in a fixed order and the first failure is the answer:
//
//   1. version: 1 has no calculations, no channels and no derived fields ("version 1 bookmarks
//      cannot contain calculations or canonical channels"); 2 has both calculations and channels
//      ("version 2 bookmarks require canonical channels and calculation metadata"); any other
//      number is "unsupported bookmark version"
//   2. size: the stored JSON within 4 MiB (the byte counter's text)
//   3. appearance channels (`bookmark_appearance`)
//   4. derived fields: a member once per field ("bookmark repeats a frozen field member"), a
//      (calculation id, column) once per document ("bookmark repeats a derived field")
//   5. the frozen calculations against those columns (calculations_validate.h, its texts), each
//      distinct member standing for one node, numbered in order of first appearance
//   6. "bookmark exceeds 5000 nodes or 20000 source relations"
//   7. color_by, size_by and caption_by 1 to 256 bytes when present ("field name must contain
//      1–256 bytes")
//   8. the subset filters (subset_validate.h, its texts)
//   9. the presentation settings (presentation_settings.h, its text)
//  10. every member, in `members` and in derived fields, of the kind the source calls for: keys
//      for a durable source, handles for a session-only one ("bookmark mixes durable keys and
//      session handles")
//  11. at most 32 derived fields, each calculation id and column 1 to 128 bytes ("bookmark derived
//      fields exceed their bound")
//
// Reads only; needs no session state.

#include <expected>
#include <string>

#include "visual-core/model/appearance.h"
#include "visual-core/model/bookmark.h"

namespace tarnel::visual {

inline constexpr std::size_t kBookmarkMaxRelations = 20000;
inline constexpr std::size_t kBookmarkMaxDerivedFields = 32;
inline constexpr std::size_t kBookmarkMaxDerivedNameBytes = 128;

// Success, or the text of the first failed check.
[[nodiscard]] std::expected<void, std::string> bookmark_validate(const Bookmark& bookmark);

// The appearance the bookmark restores (protocol version 10). Version 1: each legacy name becomes
// the "property" channel of that name, and nothing is refused. Version 2: the channels, whose
// field names must be 1 to 256 bytes ("field names must contain 1–256 bytes") and whose implied
// legacy names (a "property" channel's name; none for a "derived" or absent channel) must equal
// `color_by` and `size_by` ("bookmark legacy appearance names contradict its canonical
// channels").
[[nodiscard]] std::expected<Appearance, std::string> bookmark_appearance(const Bookmark& bookmark);

// A member's identity inside one document: {"kind":"handle","handle":H} or
// {"kind":"key","node_type":T,"key":K}, compact.
[[nodiscard]] std::string bookmark_member_text(const BookmarkMember& member);

}  // namespace tarnel::visual
