/*
 * Finds one named field of a stored node by trying the cheapest source first. After the node and
 * the special name "type", it looks for a text, then for a value of another kind, and only when
 * both lookups find nothing does it go through the node's keys to choose between null and missing.
 * The cells own their contents, so they outlive the read scope that the lookups depend on.
 */
#include "visual-core/query_cells/node_field_cell.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/utf8_characters.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {

namespace {

using engine::StrLookup;

bool field_cell_has_text(const StrLookup& lookup) {
  return lookup.kind == StrLookup::Kind::Borrowed || lookup.kind == StrLookup::Kind::Owned;
}

}  // namespace

RecordCell text_cell(std::string_view text) {
  // 4064 bytes plus the 32 units of a value fill the budget exactly. A shorter text can still come
  // back truncated if its escaped JSON form is too long.
  if (text.size() <= kTextCellMaxBytes) return cell_from_value(engine::Value::string(text));
  return RecordCell::truncated(
      std::string(text.substr(0, engine::prefix_bytes(text, kCellPreviewCharacters))),
      std::string(kTextCellBudgetReason));
}

RecordCell node_field_cell(const engine::DirGraph& graph, std::uint32_t node,
                           std::string_view name) {
  // A disk graph's records stay valid only while a read scope of its storage is open; every
  // return path below closes it.
  const auto read_scope = view_read_scope(graph);
  const std::optional<engine::NodeView> view = view_resolve_node(graph, node);
  if (!view) return RecordCell::unavailable(std::string(kFieldCellAbsentNodeReason));

  // Tested before any lookup, so a stored property called "type" cannot be reached through this
  // function.
  if (name == "type") {
    const auto type_name = graph.interner.resolve(view->record->node_type);
    if (!type_name) return RecordCell::unavailable(engine::fmt_engine_error(type_name.error()));
    return text_cell(*type_name);
  }

  const engine::InternedKey key = engine::InternedKey::of(name);
  // "id" and "title" follow the placeholder rule of columnar records; the type name does not
  // matter for them.
  const StrLookup text = (name == "id" || name == "title")
                             ? view_node_property_text(*view, {}, name, key)
                             : view_node_stored_text(*view, key);
  if (field_cell_has_text(text)) return text_cell(text.text());

  // Reached by values that have no ready text, such as numbers and lists.
  const engine::ValueLookup found = view_node_property(*view, name);
  if (const engine::Value* value = found.get()) return cell_from_value(*value);

  const std::vector<engine::InternedKey> keys = view_node_keys(*view);
  // A node with too many keys gets an unavailable cell, since answering null or missing without
  // looking would be a guess.
  if (keys.size() > kFieldCellMaxInspectedKeys) {
    return RecordCell::unavailable(std::string(kFieldCellInspectionReason));
  }
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return RecordCell::null();
  return RecordCell::missing();
}

}  // namespace tarnel::visual
