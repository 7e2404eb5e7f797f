#pragma once
// Bookmark members and their resolution. A durable bookmark names each node by its durable key,
// (node type, the node's "id" value as its node field cell gives it), so that the node can be
// found again after the graph is reopened; a session-only bookmark names each node by its handle,
// meaningful only inside the session that made it.
//
// Two keys are the same key exactly when their key texts (the key's wire typed-value JSON) are
// equal byte for byte: an int64 1, a float64 1.0 and a string "1" are three different keys.
//
// Resolution turns a member list back into node indices exactly, refusing every ambiguity: it
// reads every node of every node type the keys name, once, even after all members are found, so
// that a second node carrying a member's key is always refused. Every refusal is one sentence, in
// the order they can arise:
//
//   more than 5,000 members (before any node is read)   "bookmark exceeds 5000 members"
//   the deadline reached, before each member and node    "bookmark preparation exceeded its
//                                                         deadline"
//   a handle of another generation or of no node         "session-only bookmark belongs to another
//                                                         source session"
//   a null, list or map key                              "durable member keys must be non-null
//                                                         scalar values"
//   a key over 4,096 bytes of JSON                       the byte counter's text
//   a type name over 256 bytes, or a repeated key        "bookmark has duplicate or invalid member
//                                                         keys"
//   a type the graph does not have                       "bookmark node type is absent"
//   two nodes with one member's key                      "source keys are ambiguous; exact durable
//                                                         restoration is unavailable"
//   no node with a member's key                          "bookmark source member is absent"
//   two members resolving to one node                    "bookmark repeats a source member"
//
// Thread safety: reads only; any number of threads may resolve against one graph.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/call_deadline.h"
#include "visual-core/model/bookmark_reference.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::size_t kBookmarkMaxMembers = 5000;
inline constexpr std::size_t kBookmarkMaxTypeNameBytes = 256;
inline constexpr std::uint64_t kBookmarkMaxKeyBytes = 4096;

inline constexpr std::string_view kBookmarkDeadlineText =
    "bookmark preparation exceeded its deadline";
inline constexpr std::string_view kBookmarkNoSourceKeyText =
    "a loaded member has no bounded non-null source key; bookmark is session-only";

// Fails with "bookmark preparation exceeded its deadline" once the monotonic clock is at or past
// the deadline, else with "Query cancelled" once the stop flag is set; never without either.
[[nodiscard]] std::expected<void, std::string> bookmark_deadline_check(
    const engine::CallDeadline& deadline);

// Accepts a non-null scalar key whose JSON is at most 4,096 bytes.
[[nodiscard]] std::expected<void, std::string> bookmark_member_key_check(const TypedValue& key);

// The key's text (its wire typed-value JSON), after the check above.
[[nodiscard]] std::expected<std::string, std::string> bookmark_member_key_text(
    const TypedValue& key);

// The durable key of node `node`: its "id" field cell when that is a value passing the key check;
// anything else is "a loaded member has no bounded non-null source key; bookmark is session-only".
[[nodiscard]] std::expected<TypedValue, std::string> bookmark_member_key(
    const engine::DirGraph& graph, std::uint32_t node);

// The node index of every member, in member order.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, std::string> bookmark_resolve_members(
    const engine::DirGraph& graph, std::span<const BookmarkMember> members,
    std::string_view generation, const engine::CallDeadline& deadline);

}  // namespace tarnel::visual
