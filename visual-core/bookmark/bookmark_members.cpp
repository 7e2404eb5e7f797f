/*
 * Checks and writes durable member keys, reads them from graph nodes, and turns a saved member
 * list back into node indices. Resolution makes three passes over one shared array of optional
 * nodes, indexed by member: handles are settled at once while keys are filed by type, then each
 * filed type is walked to fill the key entries, then the array is checked for gaps and repeats.
 * Saved keys and graph keys go through the same text function, so a match is plain byte equality.
 * No node list is returned until all three passes succeed.
 */
#include "visual-core/bookmark/bookmark_members.h"

#include <map>
#include <optional>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/type_member_walk.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/node_field_cell.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

constexpr std::string_view kMembersBoundText = "bookmark exceeds 5000 members";
constexpr std::string_view kForeignHandleText =
    "session-only bookmark belongs to another source session";
constexpr std::string_view kNotScalarKeyText = "durable member keys must be non-null scalar values";
constexpr std::string_view kInvalidKeysText = "bookmark has duplicate or invalid member keys";
constexpr std::string_view kAbsentTypeText = "bookmark node type is absent";
constexpr std::string_view kAmbiguousKeysText =
    "source keys are ambiguous; exact durable restoration is unavailable";
constexpr std::string_view kAbsentMemberText = "bookmark source member is absent";
constexpr std::string_view kRepeatedMemberText = "bookmark repeats a source member";

std::unexpected<std::string> members_refusal(std::string_view text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::expected<void, std::string> bookmark_deadline_check(const engine::CallDeadline& deadline) {
  return work_stop_check(deadline, kBookmarkDeadlineText);
}

std::expected<void, std::string> bookmark_member_key_check(const TypedValue& key) {
  switch (key.type()) {
    case TypedValueType::Null:
    case TypedValueType::List:
    case TypedValueType::Map:
      return members_refusal(kNotScalarKeyText);
    default:
      break;
  }
  // Only the failure matters here: the size itself is dropped, and the measuring error becomes the
  // refusal text.
  auto size = json::measure_json(
      kBookmarkMaxKeyBytes, [&](json::JsonWriter& w) { return wire_write_typed_value(w, key); });
  if (!size) return std::unexpected(std::move(size).error().message);
  return {};
}

std::expected<std::string, std::string> bookmark_member_key_text(const TypedValue& key) {
  if (auto checked = bookmark_member_key_check(key); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  // The check above has already bounded this text to kBookmarkMaxKeyBytes, so the string built
  // here stays small.
  return json::write_compact([&](json::JsonWriter& w) { return wire_write_typed_value(w, key); });
}

std::expected<TypedValue, std::string> bookmark_member_key(const engine::DirGraph& graph,
                                                           std::uint32_t node) {
  RecordCell cell = node_field_cell(graph, node, "id");
  auto* value = std::get_if<RecordCell::Value>(&cell.payload);
  // A cell that holds no value and a value that fails the key check get the same refusal, so the
  // check's own reason is dropped.
  if (value == nullptr || !bookmark_member_key_check(value->value)) {
    return members_refusal(kBookmarkNoSourceKeyText);
  }
  return std::move(value->value);
}

std::expected<std::vector<std::uint32_t>, std::string> bookmark_resolve_members(
    const engine::DirGraph& graph, std::span<const BookmarkMember> members,
    std::string_view generation, const engine::CallDeadline& deadline) {
  if (members.size() > kBookmarkMaxMembers) return members_refusal(kMembersBoundText);

  std::vector<std::optional<std::uint32_t>> resolved(members.size());
  // Node type -> key text -> member index; both ordered by bytes, so types are read in that order.
  std::map<std::string, std::map<std::string, std::size_t>, std::less<>> filed;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (auto due = bookmark_deadline_check(deadline); !due) return std::unexpected(due.error());
    if (const auto* handle = std::get_if<BookmarkMember::Handle>(&members[i].member)) {
      // The generation is compared before the node is looked up, because the same number in
      // another generation may name an unrelated node.
      if (handle->handle.generation != generation) return members_refusal(kForeignHandleText);
      auto type = view_node_type_name(graph, handle->handle.node_id);
      if (!type) return std::unexpected(core_error_display(type.error()));
      if (!*type) return members_refusal(kForeignHandleText);
      resolved[i] = handle->handle.node_id;
      continue;
    }
    const auto& key = std::get<BookmarkMember::Key>(members[i].member);
    if (auto checked = bookmark_member_key_check(key.key); !checked) {
      return std::unexpected(std::move(checked).error());
    }
    if (key.node_type.size() > kBookmarkMaxTypeNameBytes) return members_refusal(kInvalidKeysText);
    auto text = bookmark_member_key_text(key.key);
    if (!text) return std::unexpected(std::move(text).error());
    // A key repeats only within its own type: 1 under type A and 1 under type B are both filed,
    // but a second 1 under A makes emplace report false. The filed value i leads back to the
    // member's entry in resolved.
    if (!filed[key.node_type].emplace(std::move(*text), i).second) {
      return members_refusal(kInvalidKeysText);
    }
  }

  for (const auto& [type, keys] : filed) {
    // Each type is walked once however many members name it, and a list made only of handles
    // leaves filed empty and skips this loop.
    std::optional<TypeMemberWalk> walk = type_member_walk(graph.type_index, type);
    if (!walk) return members_refusal(kAbsentTypeText);
    while (const std::optional<std::uint32_t> node = walk->next()) {
      if (auto due = bookmark_deadline_check(deadline); !due) return std::unexpected(due.error());
      auto node_key = bookmark_member_key(graph, *node);
      // A node without a usable key cannot equal a filed one, so it is passed over and does not
      // fail the restore.
      if (!node_key) continue;
      auto text = bookmark_member_key_text(*node_key);
      if (!text) continue;
      const auto found = keys.find(*text);
      if (found == keys.end()) continue;
      // The entry is already set when an earlier node carried the same key. The walk must not stop
      // at the first match, or this second node would go unseen.
      if (resolved[found->second]) return members_refusal(kAmbiguousKeysText);
      resolved[found->second] = *node;
    }
  }

  std::vector<std::uint32_t> nodes;
  nodes.reserve(members.size());
  std::map<std::uint32_t, std::size_t> taken;
  for (const std::optional<std::uint32_t>& node : resolved) {
    if (!node) return members_refusal(kAbsentMemberText);
    // Handles are not compared in the first pass, so two members with the same handle are caught
    // here, as are members of different types that land on one node.
    if (!taken.emplace(*node, nodes.size()).second) return members_refusal(kRepeatedMemberText);
    nodes.push_back(*node);
  }
  return nodes;
}

}  // namespace tarnel::visual
