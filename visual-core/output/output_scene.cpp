/*
 * Builds the scene of a capture from the graph, the view and two index lists, and holds the
 * wording its captions and legend share. `output_scene` first adds the nodes and remembers where
 * each one landed, then resolves the relations against those positions, and last writes notes and
 * legend, since the notes count what the scene by then contains. The deadline and stop flag are
 * checked once per node and once per relation. A failure returns its text and drops the partial
 * scene.
 */
#include "visual-core/output/output_scene.h"

#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/base/result.h"
#include "engine/base/utf8_characters.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/node_field_cell.h"
#include "visual-core/render/encoding.h"
#include "visual-core/render/node_coordinate.h"

namespace tarnel::visual {

namespace {

constexpr std::size_t kCaptionCharacters = 256;
constexpr std::size_t kStringLabelCharacters = 80;
constexpr std::size_t kValueLabelCharacters = 100;

// The count is in characters while `substr` takes bytes, so `engine::prefix_bytes` converts it;
// cutting at the raw count could split a multi-byte character.
std::string scene_first_characters(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, engine::prefix_bytes(text, count)));
}

// A 32-bit float in its shortest decimal form, without an exponent (4 px, 0.5 px).
std::string scene_f32_text(float value) {
  // 64 bytes are enough for a finite float in fixed form: the largest runs to 39 digits, and the
  // smallest ones stay below 50 characters.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  if (written.ec != std::errc()) return engine::shortest_float_text(value);
  return std::string(buffer, written.ptr);
}

SceneColor scene_widened(const Rgba& color) { return {color[0], color[1], color[2], color[3]}; }

// The caption text of a value cell, when its value has a plain text form.
std::optional<std::string> scene_caption_text(const RecordCell& cell) {
  const auto* value = cell.as<RecordCell::Value>();
  if (value == nullptr) return std::nullopt;
  const TypedValue& v = value->value;
  std::string text;
  if (const auto* id = v.as<TypedValue::UniqueId>()) {
    text = id->digits;
  } else if (const auto* integer = v.as<TypedValue::Int64>()) {
    text = integer->digits;
  } else if (const auto* string = v.as<TypedValue::String>()) {
    text = string->text;
  } else if (const auto* date = v.as<TypedValue::Date>()) {
    text = date->text;
  } else if (const auto* timestamp = v.as<TypedValue::Timestamp>()) {
    text = timestamp->text;
  } else if (const auto* number = v.as<TypedValue::Float64>()) {
    text = engine::shortest_float_text(number->value);
  } else if (const auto* boolean = v.as<TypedValue::Boolean>()) {
    text = boolean->value ? "true" : "false";
  } else {
    return std::nullopt;
  }
  return scene_first_characters(text, kCaptionCharacters);
}

// The node indices a list of view references names (type references left out).
std::unordered_set<std::uint32_t> scene_referenced_nodes(const std::vector<ViewReference>& refs) {
  std::unordered_set<std::uint32_t> nodes;
  for (const ViewReference& ref : refs) {
    if (const auto* node = ref.as<ViewReference::Node>()) nodes.insert(node->handle.node_id);
  }
  return nodes;
}

// Call this once the scene's nodes and links are complete, because the counts come from their
// sizes. Three nodes and two links of the visible scope open with "Visible subset · 3 nodes · 2
// relation records".
std::vector<std::string> scene_notes(const SharedView& view, const Scene& scene, OutputScope scope,
                                     const RevisionStamp& stamp) {
  std::vector<std::string> notes;
  notes.push_back(
      std::string(scope == OutputScope::Visible ? "Visible subset" : "Loaded induced graph") +
      " · " + std::to_string(scene.nodes.size()) + " nodes · " +
      std::to_string(scene.links.size()) + " relation records");
  notes.push_back("Revision " + stamp.revision + " · subset " +
                  std::to_string(view.subset_revision));
  notes.emplace_back("Deterministic server image");
  const Appearance& appearance = view.appearance;
  const AppearanceMapping& mapping = view.appearance_mapping;
  // The legend switch governs the colour and size lines alone; the provenance lines further down
  // are added whether or not the legend is shown.
  if (view.presentation.legend_visible) {
    if (appearance.color_field) {
      // Categories left out of the mapping's list are counted too: 12 listed and 3 others read "15
      // loaded categories".
      notes.push_back("Color: " + output_field_label(view.calculations, *appearance.color_field) +
                      " · " +
                      std::to_string(static_cast<std::uint64_t>(mapping.categories.size()) +
                                     mapping.other_categories) +
                      " loaded categories");
    }
    if (appearance.size_field) {
      notes.push_back("Size: " + output_field_label(view.calculations, *appearance.size_field) +
                      " · loaded values");
    }
  }
  const auto channel = [&](const std::optional<FieldRef>& field) {
    return ProvenanceChannel{field,
                             field ? output_field_label(view.calculations, *field) : std::string()};
  };
  for (std::string& line : calculation_provenance_lines(
           channel(appearance.color_field), channel(appearance.size_field), view.calculations)) {
    notes.push_back(std::move(line));
  }
  return notes;
}

// Rows come in a fixed order: the mapped categories with their colours, the count of the others,
// then the two ends of the size range. A hidden legend gives an empty list.
std::vector<LegendEntry> scene_legend(const SharedView& view) {
  std::vector<LegendEntry> legend;
  if (!view.presentation.legend_visible) return legend;
  const AppearanceMapping& mapping = view.appearance_mapping;
  for (const AppearanceCategory& category : mapping.categories) {
    legend.push_back(
        LegendEntry{scene_widened(category.color), output_value_label(category.value)});
  }
  if (mapping.other_categories != 0) {
    legend.push_back(LegendEntry{std::nullopt, std::to_string(mapping.other_categories) +
                                                   " other categories share palette hues"});
  }
  // Both ends must be known, or neither row is written. An integer minimum of 3 drawn at 4 px
  // reads "integer 3 → 4 px".
  if (mapping.size_min && mapping.size_max) {
    legend.push_back(LegendEntry{std::nullopt, output_value_label(*mapping.size_min) + " → " +
                                                   scene_f32_text(view.presentation.node_size_min) +
                                                   " px"});
    legend.push_back(LegendEntry{std::nullopt, output_value_label(*mapping.size_max) + " → " +
                                                   scene_f32_text(view.presentation.node_size_max) +
                                                   " px"});
  }
  return legend;
}

}  // namespace

std::string output_field_label(std::span<const CalculationMeta> calculations,
                               const FieldRef& field) {
  if (const auto* property = field.as<FieldRef::Property>()) return property->name;
  // `FieldRef` is taken to be a property or a derived column; a third kind would make this
  // dereference a null pointer.
  const auto& derived = *field.as<FieldRef::Derived>();
  for (const CalculationMeta& calculation : calculations) {
    if (calculation.id != derived.calculation_id) continue;
    for (const CalculationField& column : calculation.fields) {
      // A calculation's field list may hold other references, so the column must match on kind,
      // calculation id and column name before its label is used.
      const auto* named = column.field.as<FieldRef::Derived>();
      if (named != nullptr && named->calculation_id == derived.calculation_id &&
          named->column == derived.column) {
        return column.label;
      }
    }
  }
  return "Unavailable calculation (" + derived.column + ")";
}

// The kind in front keeps values apart that share their digits: the 64-bit integer 5 reads
// "integer 5" and the string "5" reads "string 5".
std::string output_value_label(const TypedValue& value) {
  if (const auto* id = value.as<TypedValue::UniqueId>()) return "integer " + id->digits;
  if (const auto* integer = value.as<TypedValue::Int64>()) return "integer " + integer->digits;
  if (const auto* number = value.as<TypedValue::Float64>()) {
    return "number " + engine::shortest_float_text(number->value);
  }
  if (const auto* string = value.as<TypedValue::String>()) {
    return "string " + scene_first_characters(string->text, kStringLabelCharacters);
  }
  const std::string json = engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_typed_value(w, value); });
  return scene_first_characters(json, kValueLabelCharacters);
}

std::expected<Scene, std::string> output_scene(const engine::DirGraph& graph,
                                               const SharedView& view,
                                               std::span<const std::uint32_t> nodes,
                                               std::span<const std::uint32_t> edge_ids,
                                               OutputScope scope, const RevisionStamp& stamp,
                                               const CaptureStop& stop) {
  const std::unordered_set<std::uint32_t> selected = scene_referenced_nodes(view.selected);
  const std::unordered_set<std::uint32_t> highlighted = scene_referenced_nodes(view.highlighted);
  const bool emphasis = !selected.empty() && view.presentation.prioritize_selected_labels;
  std::unordered_map<std::uint32_t, const AppearanceNode*> appearance;
  for (const AppearanceNode& node : view.appearance_mapping.nodes) {
    // The map points into `view`, which must stay unchanged while it is in use; if a node is
    // mapped twice, `emplace` keeps the first entry.
    appearance.emplace(node.handle.node_id, &node);
  }

  Scene scene;
  scene.nodes.reserve(nodes.size());
  // Translates a graph node index into its place in `scene.nodes`. With nodes {7, 3}, a relation
  // from 3 to 7 becomes a link from 1 to 0.
  std::unordered_map<std::uint32_t, std::uint64_t> position;
  for (const std::uint32_t node : nodes) {
    TARNEL_TRY_VOID(capture_deadline_check(stop));
    const auto slot = view.slots.node_slots.find(node);
    // A node without a slot, a slot index past the end of the entries and an entry that is not a
    // node all end as nullptr, so one test below covers them.
    const SlotEntry::Node* entry =
        slot == view.slots.node_slots.end() || slot->second >= view.slots.entries.size()
            ? nullptr
            : view.slots.entries[slot->second].as<SlotEntry::Node>();
    if (entry == nullptr) return std::unexpected(std::string("captured node is not loaded"));

    SceneNode drawn;
    std::optional<std::string> caption;
    if (view.caption_by)
      caption = scene_caption_text(node_field_cell(graph, node, *view.caption_by));
    // Captions go from the view's choice to the stored title to type and index, as in "Person 12".
    // An empty text value is still a caption and does not fall through to the title.
    if (caption) {
      drawn.title = std::move(*caption);
    } else if (!entry->title.empty()) {
      drawn.title = entry->title;
    } else {
      drawn.title = entry->node_type + " " + std::to_string(node);
    }
    drawn.node_type = entry->node_type;
    drawn.weight = 1;
    drawn.radius = kInstanceRadius;
    drawn.color = type_hue(entry->node_type);
    drawn.coordinate = node_coordinate(graph, entry->node_type, node);
    // This is the node's place in the scene, not the view slot looked up above.
    drawn.slot = static_cast<std::uint32_t>(scene.nodes.size());
    drawn.emphasised = emphasis && selected.contains(node);
    // Colour and radius are overridden separately, so a mapping that sets one leaves the type hue
    // or the default radius for the other.
    if (const auto mapped = appearance.find(node); mapped != appearance.end()) {
      if (mapped->second->color) drawn.color = scene_widened(*mapped->second->color);
      if (mapped->second->radius) drawn.radius = *mapped->second->radius;
    }
    // This stays after the mapping, because the last assignment to the colour wins.
    if (highlighted.contains(node)) drawn.color = kOutputHighlightColor;
    position.emplace(node, scene.nodes.size());
    scene.nodes.push_back(std::move(drawn));
  }

  scene.links.reserve(edge_ids.size());
  for (const std::uint32_t edge : edge_ids) {
    TARNEL_TRY_VOID(capture_deadline_check(stop));
    const auto ends = view_edge_endpoints(graph, edge);
    if (!ends) return std::unexpected(std::string("captured relation is absent"));
    const auto source = position.find(ends->first);
    const auto target = position.find(ends->second);
    // An endpoint outside the captured nodes fails the whole scene, since a link needs both
    // positions.
    if (source == position.end() || target == position.end()) {
      return std::unexpected(std::string("captured relation is absent"));
    }
    scene.links.push_back(SceneLink{source->second, target->second, kLinkMinPx});
  }

  scene.notes = scene_notes(view, scene, scope, stamp);
  scene.legend = scene_legend(view);
  return scene;
}

}  // namespace tarnel::visual
