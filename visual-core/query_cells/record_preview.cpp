/*
 * Checks whether a value fits the limits of a preview and builds the plain copy or the replacement
 * to show. preview_check walks the value and charges a budget shared by everything nested in it,
 * stopping at the first broken limit. preview_value rewrites graph entities as maps and applies no
 * limits of its own, so the size of its result is bounded only if the value has passed
 * preview_check. preview_pair takes the reason of a failed check and gives the same short cell in
 * two forms, as JSON and as a record cell.
 */
#include "visual-core/query_cells/record_preview.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {

namespace {

using engine::Value;
using engine::ValueKind;

constexpr std::uint32_t kPreviewValueUnits = 32;
// Charged on top of the value units when the node is a value of its own: a node with the label
// "Person" and no properties costs 32 + 96 + 8 = 136.
constexpr std::uint32_t kPreviewNodeUnits = 96;
constexpr std::uint32_t kPreviewRelationshipUnits = 128;
constexpr std::size_t kPreviewMaxEntries = 64;
// Depth 8 is still accepted; the first refused depth is 9.
constexpr std::uint32_t kPreviewMaxDepth = 8;

using PreviewOutcome = std::optional<std::string_view>;

// Takes `units` from the budget, or names the budget as the limit when they do not fit.
PreviewOutcome preview_take(std::uint64_t units, std::uint32_t& budget) {
  // The comparison is done in 64 bits and comes before the cast, so the cast loses nothing and the
  // budget cannot wrap.
  if (units > budget) return kPreviewBudgetReason;
  budget -= static_cast<std::uint32_t>(units);
  return std::nullopt;
}

// A text costs its escaped length plus its two quotation marks.
PreviewOutcome preview_take_text(std::string_view text, std::uint32_t& budget) {
  // The text a"b costs 2 + 1 + 2 + 1 = 6 units. Bytes are counted, not characters, so a two-byte
  // UTF-8 character costs 2.
  std::uint64_t units = 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      units += 2;
    } else if (byte < 0x20) {
      units += 6;
    } else {
      units += 1;
    }
    // The budget is already passed: the rest of a long text need not be read.
    if (units > budget) return kPreviewBudgetReason;
  }
  // The units are taken in one step, so a text that does not fit leaves the budget as it was. This
  // also covers the empty text, whose 2 units the loop never compares.
  return preview_take(units, budget);
}

// `depth` is that of the node or relationship owning the properties, and their values count as one
// deeper. An entity at depth 8 can therefore pass only without properties.
PreviewOutcome preview_check_properties(const engine::PropMap& properties, std::uint32_t depth,
                                        std::uint32_t& budget) {
  if (properties.size() > kPreviewMaxEntries) return kPreviewFieldsReason;
  for (const engine::PropEntry& entry : properties.entries()) {
    if (auto failed = preview_take_text(entry.name, budget)) return failed;
    if (auto failed = preview_check(entry.value, depth + 1, budget)) return failed;
  }
  return std::nullopt;
}

// A node's own units, labels and properties; `depth` is the node's.
PreviewOutcome preview_check_node(const engine::NodeValue& node, std::uint32_t depth,
                                  std::uint32_t& budget) {
  // The count is tested before anything is charged, so a node with too many labels is reported as
  // such even when the budget is nearly spent.
  if (node.labels.size() > kPreviewMaxEntries) return kPreviewLabelsReason;
  if (auto failed = preview_take(kPreviewNodeUnits, budget)) return failed;
  for (const std::string& label : node.labels) {
    if (auto failed = preview_take_text(label, budget)) return failed;
  }
  return preview_check_properties(node.properties, depth, budget);
}

// The endpoints cost nothing extra, since a relationship holds them only as ids.
PreviewOutcome preview_check_relationship(const engine::RelValue& rel, std::uint32_t depth,
                                          std::uint32_t& budget) {
  if (auto failed = preview_take(kPreviewRelationshipUnits, budget)) return failed;
  if (auto failed = preview_take_text(rel.rel_type, budget)) return failed;
  return preview_check_properties(rel.properties, depth, budget);
}

// The entities of a path are parts of the path value, not values of their own: they sit at the
// path's depth and cost no value units.
PreviewOutcome preview_check_path(const engine::PathValue& path, std::uint32_t depth,
                                  std::uint32_t& budget) {
  // Nodes and relationships share one limit: 32 nodes with 31 relationships make 63 and pass, 33
  // with 32 make 65 and are refused.
  if (path.nodes.size() + path.rels.size() > kPreviewMaxEntries) return kPreviewPathReason;
  for (const engine::NodeValue& node : path.nodes) {
    if (auto failed = preview_check_node(node, depth, budget)) return failed;
  }
  for (const engine::RelValue& rel : path.rels) {
    if (auto failed = preview_check_relationship(rel, depth, budget)) return failed;
  }
  return std::nullopt;
}

Value preview_node_map(const engine::NodeValue& node);
Value preview_relationship_map(const engine::RelValue& rel);

// Each value goes through preview_value again, so a node stored inside a property becomes a map as
// well.
engine::PropMap preview_properties(const engine::PropMap& properties) {
  std::vector<engine::PropEntry> entries;
  entries.reserve(properties.size());
  for (const engine::PropEntry& entry : properties.entries()) {
    entries.push_back({entry.name, preview_value(entry.value)});
  }
  return engine::prop_map_from_pairs(std::move(entries));
}

// The stored properties sit in a map of their own, so a property called "id" or "labels" cannot
// replace the node's own entry. A node without labels or properties still has all three fields,
// with an empty list and an empty map.
Value preview_node_map(const engine::NodeValue& node) {
  std::vector<Value> labels;
  labels.reserve(node.labels.size());
  for (const std::string& label : node.labels) labels.push_back(Value::string(label));
  std::vector<engine::PropEntry> entries;
  entries.push_back({"id", Value::unique_id(node.id)});
  entries.push_back({"labels", Value::list(std::move(labels))});
  entries.push_back({"properties", Value::map(preview_properties(node.properties))});
  return Value::map(engine::prop_map_from_pairs(std::move(entries)));
}

// The endpoints appear only as ids; a reader of a path can match them with the "id" entries in its
// list of nodes.
Value preview_relationship_map(const engine::RelValue& rel) {
  std::vector<engine::PropEntry> entries;
  entries.push_back({"end", Value::unique_id(rel.end_id)});
  entries.push_back({"id", Value::unique_id(rel.id)});
  entries.push_back({"properties", Value::map(preview_properties(rel.properties))});
  entries.push_back({"start", Value::unique_id(rel.start_id)});
  entries.push_back({"type", Value::string(rel.rel_type)});
  return Value::map(engine::prop_map_from_pairs(std::move(entries)));
}

}  // namespace

// The budget is spent as the walk proceeds and is not restored on failure, so it has no use after
// a reason is returned. The nested list [[1, 2]] costs 32 for each list and 32 for each number,
// 128 in all.
std::optional<std::string_view> preview_check(const Value& value, std::uint32_t depth,
                                              std::uint32_t& budget) {
  if (depth > kPreviewMaxDepth) return kPreviewDepthReason;
  if (auto failed = preview_take(kPreviewValueUnits, budget)) return failed;
  switch (value.kind()) {
    case ValueKind::Float64:
      if (!std::isfinite(value.as_float64())) return kPreviewNonFiniteReason;
      return std::nullopt;
    case ValueKind::Point:
      if (!std::isfinite(value.as_point().lat) || !std::isfinite(value.as_point().lon)) {
        return kPreviewNonFiniteReason;
      }
      return std::nullopt;
    case ValueKind::String:
      return preview_take_text(value.as_string(), budget);
    case ValueKind::Node:
      return preview_check_node(value.as_node(), depth, budget);
    case ValueKind::Relationship:
      return preview_check_relationship(value.as_relationship(), depth, budget);
    case ValueKind::Path:
      return preview_check_path(value.as_path(), depth, budget);
    case ValueKind::List: {
      const std::vector<Value>& items = value.as_list();
      // Checked before the walk, so the items of an oversized list are neither visited nor
      // charged.
      if (items.size() > kPreviewMaxEntries) return kPreviewCollectionReason;
      for (const Value& item : items) {
        if (auto failed = preview_check(item, depth + 1, budget)) return failed;
      }
      return std::nullopt;
    }
    case ValueKind::Map: {
      const engine::PropMap& map = value.as_map();
      if (map.size() > kPreviewMaxEntries) return kPreviewCollectionReason;
      for (const engine::PropEntry& entry : map.entries()) {
        // Keys are charged like texts, with quotation marks and escapes: a map from "a" to 1 costs
        // 32 + 3 + 32 = 67.
        if (auto failed = preview_take_text(entry.name, budget)) return failed;
        if (auto failed = preview_check(entry.value, depth + 1, budget)) return failed;
      }
      return std::nullopt;
    }
    // The remaining kinds cost their 32 units and nothing more. A node reference passes here,
    // because preview_value can show it as an id, while typed_value_within_budget refuses it.
    default:
      return std::nullopt;
  }
}

// `reason` is compared by its text and is expected to be one that preview_check returned. A
// non-finite number anywhere in the value makes the cell unavailable, even if the value is a node
// or a list; the other reasons give a truncated cell worded by the outermost kind.
PreviewPair preview_pair(const Value& value, std::string_view reason) {
  RecordCell cell;
  if (reason == kPreviewNonFiniteReason) {
    cell = RecordCell::unavailable(std::string(reason));
  } else {
    switch (value.kind()) {
      case ValueKind::Node:
        // truncated_cell would describe graph entities only as "value omitted", so they get
        // wording of their own.
        cell = RecordCell::truncated("node record; inspect source fields through its row reference",
                                     std::string(reason));
        break;
      case ValueKind::Relationship:
        cell = RecordCell::truncated("relationship record", std::string(reason));
        break;
      case ValueKind::Path:
        cell = RecordCell::truncated("path record", std::string(reason));
        break;
      default:
        // Text, lists and maps are summarised as an over-budget cell is.
        cell = truncated_cell(value, reason);
        break;
    }
  }
  // The JSON form is made while the cell still holds its texts; the next line moves the cell away.
  engine::json::Value data = record_cell_to_json_value(cell);
  return {std::move(data), std::move(cell)};
}

// The result holds no node, relationship, path or node reference at any depth, because lists, maps
// and properties are rebuilt through this same function.
Value preview_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::NodeRef:
      return Value::unique_id(value.as_node_ref());
    case ValueKind::Node:
      return preview_node_map(value.as_node());
    case ValueKind::Relationship:
      return preview_relationship_map(value.as_relationship());
    // A path becomes two separate lists, each in the path's order, instead of one alternating
    // sequence.
    case ValueKind::Path: {
      const engine::PathValue& path = value.as_path();
      std::vector<Value> nodes;
      nodes.reserve(path.nodes.size());
      for (const engine::NodeValue& node : path.nodes) nodes.push_back(preview_node_map(node));
      std::vector<Value> rels;
      rels.reserve(path.rels.size());
      for (const engine::RelValue& rel : path.rels) rels.push_back(preview_relationship_map(rel));
      std::vector<engine::PropEntry> entries;
      entries.push_back({"nodes", Value::list(std::move(nodes))});
      entries.push_back({"relationships", Value::list(std::move(rels))});
      return Value::map(engine::prop_map_from_pairs(std::move(entries)));
    }
    case ValueKind::List: {
      std::vector<Value> items;
      items.reserve(value.as_list().size());
      for (const Value& item : value.as_list()) items.push_back(preview_value(item));
      return Value::list(std::move(items));
    }
    case ValueKind::Map:
      return Value::map(preview_properties(value.as_map()));
    default:
      // Other kinds are returned as they are, including a NaN or an infinity, which only
      // preview_check turns away.
      return value;
  }
}

}  // namespace tarnel::visual
