/*
 * Turns a live view into a bookmark whose parts refer to nodes by member number instead of by
 * slot. The member index is built first, since relations, highlights, selection and layout all
 * translate through it. Relations come next, each with a fingerprint of its properties, then the
 * frozen derived columns, the plain settings, the references and the layout. The first refusal
 * ends the capture, so a caller gets a complete bookmark or an error text.
 */
#include "visual-core/bookmark/bookmark_capture.h"

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"
#include "engine/base/sha256.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

constexpr std::string_view kAbsentRelationText = "source relation is absent";

std::unexpected<std::string> capture_refusal(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The reference of a live slot: its type for a type slot, its member for an instance slot.
std::optional<BookmarkReference> capture_slot_reference(const SlotEntry& entry,
                                                        const BookmarkMemberIndex& index) {
  if (const auto* type = entry.as<SlotEntry::Type>()) return BookmarkReference::type(type->name);
  if (const auto* node = entry.as<SlotEntry::Node>()) {
    // A node missing from the index gives no reference, just like a slot that is neither type nor
    // node; the caller decides whether that is a refusal.
    const auto member = index.find(node->node);
    if (member != index.end()) return BookmarkReference::member(member->second);
  }
  return std::nullopt;
}

std::expected<BookmarkLayout, std::string> capture_layout(const SharedView& view,
                                                          const BookmarkMemberIndex& index) {
  BookmarkLayout layout;
  // Without a server layout, or with one made by simulation, the view's own kernel is recorded as
  // both requested and chosen, and no positions or seed are saved.
  if (!view.layout || view.layout->meta.kernel_chosen == LayoutKernel::Simulation) {
    layout.kernel_requested = view.layout_kernel;
    layout.kernel_chosen = view.layout_kernel;
    return layout;
  }
  const ServerLayout& server = *view.layout;
  layout.kernel_requested = server.meta.kernel_requested;
  layout.kernel_chosen = server.meta.kernel_chosen;
  const std::vector<SlotEntry>& entries = view.slots.entries;
  // Slots are walked by number because the coordinates are addressed by it: slot 3 has x at 6 and
  // y at 7, so at least 8 floats are needed. Tombstones are skipped before the length test, so
  // missing coordinates for trailing tombstones do no harm.
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    if (entries[slot].is_tombstone()) continue;
    if (server.points.size() < 2 * slot + 2) return capture_refusal("static layout is incomplete");
    const float x = server.points[2 * slot];
    const float y = server.points[2 * slot + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return capture_refusal("static layout contains a non-finite live coordinate");
    }
    // Unlike the seed below, a live slot that cannot be named refuses the whole layout.
    std::optional<BookmarkReference> reference = capture_slot_reference(entries[slot], index);
    if (!reference) return capture_refusal("saved reference names an unloaded member");
    layout.positions.push_back(BookmarkPosition{std::move(*reference), x, y});
  }
  // A seed on a slot that no longer shows anything cannot be named; the layout then has none.
  if (const auto seed = server.meta.seed_slot; seed && *seed < entries.size()) {
    layout.seed = capture_slot_reference(entries[*seed], index);
  }
  return layout;
}

}  // namespace

// Numbers the instance slots in slot order, without counting other slots: a type, node 7, a
// tombstone and node 9 give 7 the number 0 and 9 the number 1.
BookmarkMemberIndex bookmark_member_index(const SlotTable& slots) {
  BookmarkMemberIndex index;
  std::uint32_t next = 0;
  for (const SlotEntry& entry : slots.entries) {
    if (const auto* node = entry.as<SlotEntry::Node>()) index.emplace(node->node, next++);
  }
  return index;
}

// Order and repeats are kept. One node outside the index refuses the whole list, so no reference
// is dropped silently.
std::expected<std::vector<BookmarkReference>, std::string> bookmark_references_from_view(
    std::span<const ViewReference> references, const BookmarkMemberIndex& index) {
  std::vector<BookmarkReference> out;
  out.reserve(references.size());
  for (const ViewReference& reference : references) {
    if (const auto* type = reference.as<ViewReference::Type>()) {
      out.push_back(BookmarkReference::type(type->name));
      continue;
    }
    // The dereference relies on a reference that is not a type being a node; a third kind would
    // need its own branch above.
    const auto member = index.find(reference.as<ViewReference::Node>()->handle.node_id);
    if (member == index.end()) return capture_refusal("saved reference names an unloaded member");
    out.push_back(BookmarkReference::member(member->second));
  }
  return out;
}

// Hashes the relation's properties as one JSON object and returns the SHA-256 digest in hex.
// `total_bytes` is the caller's running sum: pass the same variable for every relation of a
// bookmark, starting at zero, or the total limit does not span them.
std::expected<std::string, std::string> relation_fingerprint(const engine::DirGraph& graph,
                                                             std::uint32_t edge,
                                                             std::uint64_t& total_bytes,
                                                             const engine::CallDeadline& deadline) {
  // The record stays valid while the read scope is open.
  const auto read_scope = view_read_scope(graph);
  const engine::EdgeRecord* record = view_edge_record(graph, edge);
  if (record == nullptr) return capture_refusal(kAbsentRelationText);
  if (record->properties.size() > kFingerprintMaxProperties) {
    return capture_refusal("relation fingerprint exceeds 64 properties");
  }
  // Sorting by name makes the fingerprint independent of the order in which the record holds its
  // properties.
  std::map<std::string, TypedValue, std::less<>> properties;
  for (const auto& [key, value] : record->properties) {
    if (auto due = bookmark_deadline_check(deadline); !due) return std::unexpected(due.error());
    auto name = graph.interner.resolve(key);
    if (!name)
      return std::unexpected(core_error_display(core_error_from_engine_invariant(name.error())));
    if (name->size() > kFingerprintMaxNameBytes) {
      return capture_refusal("relation property name exceeds 4096 bytes");
    }
    RecordCell cell = cell_from_value(value);
    // A null property keeps this default value and still takes part in the hash. Any other state
    // without a value is refused, since the exact value is then not at hand to be hashed.
    TypedValue typed;
    if (auto* held = std::get_if<RecordCell::Value>(&cell.payload)) {
      typed = std::move(held->value);
    } else if (cell.state() != RecordCellState::Null) {
      return capture_refusal("relation property exceeds the exact fingerprint value bound");
    }
    // A fresh counter for each property bounds its name and value together, both in their JSON
    // form, so the name a counts as three bytes with its quotes. Nothing is stored in this step.
    json::ByteLimitedWriter counter(kFingerprintMaxPropertyBytes);
    json::WriteStatus counted = json::write_json_string(counter, *name);
    if (counted) {
      json::JsonWriter writer(counter);
      counted = wire_write_typed_value(writer, typed);
    }
    if (!counted) return std::unexpected(std::move(counted).error().message);
    // The sum grows before it is tested, and the bytes of earlier relations are already in it.
    total_bytes += counter.count();
    if (total_bytes > kFingerprintMaxTotalBytes) {
      return capture_refusal("relation fingerprints exceed 8 MiB of property values");
    }
    // Should two keys resolve to the same name, the later property replaces the earlier one,
    // though both were counted.
    properties.insert_or_assign(std::string(*name), std::move(typed));
  }
  // The second pass builds the text to hash. The loop above has already bounded the sizes, so the
  // write results are ignored here. A relation without properties hashes the text {}.
  json::StringSink sink;
  (void)sink.append("{");
  bool first = true;
  for (const auto& [name, typed] : properties) {
    if (!first) (void)sink.append(",");
    first = false;
    (void)json::write_json_string(sink, name);
    (void)sink.append(":");
    // The braces, commas and colons go straight to the sink, so each value is written by a writer
    // of its own.
    json::JsonWriter writer(sink);
    (void)wire_write_typed_value(writer, typed);
  }
  (void)sink.append("}");
  const std::string text = std::move(sink).take();
  return engine::sha256_hex(engine::sha256_digest(text));
}

// Copies each derived column with its values, naming the nodes by handle or, for a durable source,
// by type name and key. Either way the members of a column must resolve in the graph before the
// column is accepted.
std::expected<std::vector<BookmarkDerivedField>, std::string> bookmark_derived_fields(
    const engine::DirGraph& graph, std::string_view generation, const SharedView& view,
    bool durable, const engine::CallDeadline& deadline) {
  std::vector<BookmarkDerivedField> fields;
  fields.reserve(view.derived.size());
  for (const auto& [key, column] : view.derived) {
    BookmarkDerivedField field{key.first, key.second, column.text, {}};
    field.values.reserve(column.values.size());
    std::vector<BookmarkMember> members;
    members.reserve(column.values.size());
    for (const auto& [node, value] : column.values) {
      // A handle is tied to `generation`; the durable form below replaces it with a name that does
      // not contain the generation.
      BookmarkMember member{BookmarkMember::Handle{NodeHandle{std::string(generation), node}}};
      if (durable) {
        auto type = view_node_type_name(graph, node);
        // Two failures are kept apart: the read itself failing, and a read that succeeds but finds
        // no node.
        if (!type) return std::unexpected(core_error_display(type.error()));
        if (!*type) return capture_refusal("frozen field source node is absent");
        auto node_key = bookmark_member_key(graph, node);
        if (!node_key) return std::unexpected(std::move(node_key).error());
        member = BookmarkMember{BookmarkMember::Key{std::string(**type), std::move(*node_key)}};
      }
      // The copy must be made before the next line moves the member into the field.
      members.push_back(member);
      field.values.emplace_back(std::move(member), value);
    }
    // One call checks the whole column. Its result is not kept; a failure refuses the capture.
    if (auto resolved = bookmark_resolve_members(graph, members, generation, deadline); !resolved) {
      return std::unexpected(std::move(resolved).error());
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// Member numbers count the view's instance slots in slot order, while `members` is stored as
// passed, so the caller has to supply it in that same order.
std::expected<Bookmark, std::string> bookmark_capture_view(const engine::DirGraph& graph,
                                                           std::string_view generation,
                                                           const SharedView& view,
                                                           BookmarkSource source,
                                                           std::vector<BookmarkMember> members,
                                                           const engine::CallDeadline& deadline) {
  const BookmarkMemberIndex index = bookmark_member_index(view.slots);
  Bookmark bookmark;
  bookmark.version = kBookmarkVersion;

  // Shared by all relations of this capture, so the total limit holds for the bookmark as a whole.
  std::uint64_t fingerprint_bytes = 0;
  for (const ViewEdge& edge : view.slots.edges) {
    // Meta edges are left out before the identity test, so they need no edge id.
    if (edge.meta) continue;
    if (auto due = bookmark_deadline_check(deadline); !due) return std::unexpected(due.error());
    if (!edge.edge_id) return capture_refusal("loaded relation has no source identity");
    // The ends are read from the graph by edge id, not from the view's edge, and both must be
    // instances loaded in the view.
    const auto ends = view_edge_endpoints(graph, *edge.edge_id);
    if (!ends) return capture_refusal(kAbsentRelationText);
    const auto source_member = index.find(ends->first);
    if (source_member == index.end()) {
      return capture_refusal("relation source is not a saved member");
    }
    const auto target_member = index.find(ends->second);
    if (target_member == index.end()) {
      return capture_refusal("relation target is not a saved member");
    }
    auto fingerprint = relation_fingerprint(graph, *edge.edge_id, fingerprint_bytes, deadline);
    if (!fingerprint) return std::unexpected(std::move(fingerprint).error());
    bookmark.relations.push_back(BookmarkRelation{*edge.edge_id, source_member->second,
                                                  target_member->second, edge.name,
                                                  std::move(*fingerprint)});
  }

  // `source` decides the form of the members here, so it must not be moved away before this call.
  auto derived = bookmark_derived_fields(graph, generation, view, source.is_durable(), deadline);
  if (!derived) return std::unexpected(std::move(derived).error());
  bookmark.derived = std::move(*derived);

  // Both forms of the channels are saved: the field references here and the legacy names below.
  bookmark.channels = BookmarkChannels{view.appearance.color_field, view.appearance.size_field};
  bookmark.calculations = view.calculations;
  bookmark.predicates = view.subset_filters;
  bookmark.color_by = view.appearance.color_by;
  bookmark.size_by = view.appearance.size_by;
  bookmark.caption_by = view.caption_by;
  bookmark.presentation = view.presentation;

  // Highlights and selection go through the same index as the relations, so a node has one number
  // throughout the bookmark.
  auto highlighted = bookmark_references_from_view(view.highlighted, index);
  if (!highlighted) return std::unexpected(std::move(highlighted).error());
  bookmark.highlighted = std::move(*highlighted);
  auto selected = bookmark_references_from_view(view.selected, index);
  if (!selected) return std::unexpected(std::move(selected).error());
  bookmark.selected = std::move(*selected);

  auto layout = capture_layout(view, index);
  if (!layout) return std::unexpected(std::move(layout).error());
  bookmark.layout = std::move(*layout);

  // The two arguments are moved in last, once nothing can fail any more.
  bookmark.source = std::move(source);
  bookmark.members = std::move(members);
  return bookmark;
}

}  // namespace tarnel::visual
