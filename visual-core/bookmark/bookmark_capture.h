#pragma once
// Capturing a shared view as a `Bookmark` when the view is saved. The session prepares the inputs
// (a clone of the view with the save's selection applied, the source, the member list, a
// deadline); capture walks the clone and returns the document with its focus unset, which the
// session sets from the save request before it measures the document. Capture never changes the
// session.
//
// Members: member i names the node of the i-th live instance slot, in slot order (the session
// builds `members` in that order). Relations: every retained relation record between members
// except meta links, with its source relation index and a fingerprint of its properties, so that a
// restore can tell that the relation still carries the same values. Layout: under a static layout
// the position of every live slot and the seed; otherwise the view's kernel with no positions.
//
// Relation fingerprint: the properties in stored order, each name resolved and each value made a
// bounded cell (a value or a null, never a preview), kept in a map ordered by name bytes (a
// repeated name replaces the earlier value), written "{" name ":" typed value, ... "}" and hashed
// with SHA-256 into 64 lowercase hexadecimal digits. Insertion order does not change it; a
// relation without properties hashes "{}".
//
// Refusals: "bookmark preparation exceeded its deadline" and, once the stop flag is set, "Query
// cancelled" (both tested before each relation and each fingerprinted property, and inside member
// resolution), "loaded relation has no source
// identity", "source relation is absent", "relation source is not a saved member", "relation
// target is not a saved member", "relation fingerprint exceeds 64 properties", "relation property
// name exceeds 4096 bytes", "relation property exceeds the exact fingerprint value bound", the
// byte counter's text for a property over 32,768 bytes, "relation fingerprints exceed 8 MiB of
// property values", "frozen field source node is absent", "saved reference names an unloaded
// member", "static layout is incomplete", "static layout contains a non-finite live coordinate",
// and the member texts of bookmark_members.h.
//
// Thread safety: reads the graph and the clone only.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/call_deadline.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/shared_view.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::size_t kFingerprintMaxProperties = 64;
inline constexpr std::size_t kFingerprintMaxNameBytes = 4096;
inline constexpr std::uint64_t kFingerprintMaxPropertyBytes = 32'768;
inline constexpr std::uint64_t kFingerprintMaxTotalBytes = 8'388'608;

// Node index -> member index of every live instance slot, numbered from 0 in slot order.
using BookmarkMemberIndex = std::unordered_map<std::uint32_t, std::uint32_t>;

[[nodiscard]] BookmarkMemberIndex bookmark_member_index(const SlotTable& slots);

// The bookmark document of `view`: version 2, the caller's source and members, focus unset.
[[nodiscard]] std::expected<Bookmark, std::string> bookmark_capture_view(
    const engine::DirGraph& graph, std::string_view generation, const SharedView& view,
    BookmarkSource source, std::vector<BookmarkMember> members,
    const engine::CallDeadline& deadline);

// The fingerprint of relation `edge`; `total_bytes` is the property JSON counted so far over the
// whole bookmark and grows by this relation's.
[[nodiscard]] std::expected<std::string, std::string> relation_fingerprint(
    const engine::DirGraph& graph, std::uint32_t edge, std::uint64_t& total_bytes,
    const engine::CallDeadline& deadline);

// One field per column of the view's frozen calculation store, in the store's order, each value
// keyed by the node's durable key (durable source) or handle (session-only source).
[[nodiscard]] std::expected<std::vector<BookmarkDerivedField>, std::string> bookmark_derived_fields(
    const engine::DirGraph& graph, std::string_view generation, const SharedView& view,
    bool durable, const engine::CallDeadline& deadline);

// View references as bookmark references, in order: a node becomes its member, a type stays a
// type; a node that is not a member is "saved reference names an unloaded member".
[[nodiscard]] std::expected<std::vector<BookmarkReference>, std::string>
bookmark_references_from_view(std::span<const ViewReference> references,
                              const BookmarkMemberIndex& index);

}  // namespace tarnel::visual
