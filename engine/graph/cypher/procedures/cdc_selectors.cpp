/*
 * Parses the filters of a change query and applies them to the events of the log. Each map becomes
 * one selector whose set fields must all hold, while a list of selectors passes an event as soon
 * as one of them matches. Parsing is strict: unknown keys, wrong kinds and constraints that are
 * empty are refused with a message, so matching can assume well-formed fields. The reader then
 * pulls events one at a time through next_selected_change, which combines the filter with the row
 * cap.
 */
#include "engine/graph/cypher/procedures/cdc_selectors.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace {

// Used only to list the choices in the unknown-key message. The branches of parse_cdc_selector_map
// decide what is really accepted, so a new key has to be added in both places.
constexpr std::array<std::string_view, 11> kSelectorKeys = {
    "elementType", "operation", "nodeType", "relationshipType", "srcType",  "tgtType",
    "nodeId",      "srcId",     "tgtId",    "labels",           "changesTo"};

// Also used for single items of a list, in which case the message shows the offending item and not
// the whole list.
std::string must_be_string(std::string_view key, const Value& value) {
  return fmt::format("db.cdc.query: selector key '{}' must be a string, got {}.", key,
                     debug_string(value));
}

Result<std::string, std::string> string_of(std::string_view key, const Value& value) {
  if (value.kind() != ValueKind::String) return std::unexpected(must_be_string(key, value));
  return std::string(value.as_string());
}

// Any single value is allowed, because ids are compared with value_eq and need not be strings.
// Null is refused here; once stored it would count as a set constraint rather than as a missing
// one.
Result<Value, std::string> id_of(std::string_view key, const Value& value) {
  const ValueKind kind = value.kind();
  if (kind == ValueKind::Null || kind == ValueKind::List || kind == ValueKind::Map) {
    return std::unexpected(
        fmt::format("db.cdc.query: selector key '{}' must be a single id value, got {}.", key,
                    debug_string(value)));
  }
  return value;
}

// The property list of one side of a change, by name; nullptr when that side has no image.
const CdcProperties* image_properties(const ChangeEvent& change, bool after) {
  if (change.element == CdcElement::Node) {
    const auto& image = after ? change.node_after : change.node_before;
    return image ? &image->properties : nullptr;
  }
  const auto& image = after ? change.relationship_after : change.relationship_before;
  return image ? &*image : nullptr;
}

// Returns a pointer into the event's own list, valid only while the event is. A property stored
// with a Null value is found and therefore counts as present.
const Value* property_of(const CdcProperties* properties, std::string_view name) {
  if (properties == nullptr) return nullptr;
  for (const auto& [key, value] : *properties) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Present on one side only counts as a change, and so does a value that differs; a side without
// an image holds nothing.
bool property_changed(const ChangeEvent& change, std::string_view name) {
  const Value* before = property_of(image_properties(change, false), name);
  const Value* after = property_of(image_properties(change, true), name);
  // With at least one side missing, the result is whether exactly one is. `age` held only after
  // the change counts as changed; `age` held on neither side does not.
  if (before == nullptr || after == nullptr) return (before == nullptr) != (after == nullptr);
  return !value_eq(*before, *after);
}

// Prefers the labels after the change, so a label added by an update can already be matched. A
// delete without an after-image falls back to the labels the node had before.
const std::vector<std::string>* change_labels(const ChangeEvent& change) {
  if (change.node_after) return &change.node_after->labels;
  if (change.node_before) return &change.node_before->labels;
  return nullptr;
}

bool selectors_pass(std::span<const CdcSelector> selectors, const ChangeEvent& change) {
  // No selectors means no filter. Without this line any_of over an empty list would be false and
  // an unfiltered query would return nothing.
  if (selectors.empty()) return true;
  return std::ranges::any_of(selectors,
                             [&](const CdcSelector& s) { return cdc_selector_matches(s, change); });
}

}  // namespace

Result<std::vector<std::string>, std::string> parse_selector_string_list(std::string_view key,
                                                                         const Value& value) {
  if (value.kind() != ValueKind::List) {
    return std::unexpected(
        fmt::format("db.cdc.query: selector key '{}' must be a list of strings, got {}.", key,
                    debug_string(value)));
  }
  // An empty list would behave differently per key in cdc_selector_matches: empty `labels` would
  // hold for any node with an image, while empty `changesTo` would never hold.
  if (value.as_list().empty()) {
    return std::unexpected(fmt::format(
        "db.cdc.query: selector key '{}' was given an empty list, which constrains nothing. Drop "
        "the key instead.",
        key));
  }
  std::vector<std::string> texts;
  for (const Value& item : value.as_list()) {
    if (item.kind() != ValueKind::String) return std::unexpected(must_be_string(key, item));
    texts.emplace_back(item.as_string());
  }
  return texts;
}

Result<CdcSelector, std::string> parse_cdc_selector_map(const Value& entry) {
  if (entry.kind() != ValueKind::Map) {
    return std::unexpected(fmt::format(
        "db.cdc.query: every entry in 'selectors' must be a map of constraints, got {}.",
        debug_string(entry)));
  }
  const PropMap& map = entry.as_map();
  if (map.empty()) {
    return std::unexpected(std::string(
        "db.cdc.query: an empty selector map constrains nothing, so it would match every change "
        "while looking like a filter \u2014 which is what a selector built from an empty set of "
        "conditions produces. Omit 'selectors' entirely to read everything."));
  }
  // Starts with nothing constrained; each key in the map sets one field, and fields left unset are
  // skipped when matching.
  CdcSelector selector;
  for (const PropEntry& e : map.entries()) {
    const std::string_view key = e.name;
    const Value& value = e.value;
    if (key == "elementType") {
      TARNEL_TRY(const std::string text, string_of(key, value));
      if (text == "node") {
        selector.element = CdcElement::Node;
      } else if (text == "relationship") {
        selector.element = CdcElement::Relationship;
      } else {
        return std::unexpected(fmt::format(
            "db.cdc.query: 'elementType' must be 'node' or 'relationship', got '{}'. These are "
            "the values the elementType column reports.",
            text));
      }
    } else if (key == "operation") {
      TARNEL_TRY(const std::string text, string_of(key, value));
      if (text == "create") {
        selector.operation = CdcOperation::Create;
      } else if (text == "update") {
        selector.operation = CdcOperation::Update;
      } else if (text == "delete") {
        selector.operation = CdcOperation::Delete;
      } else {
        return std::unexpected(fmt::format(
            "db.cdc.query: 'operation' must be 'create', 'update' or 'delete', got '{}'. These "
            "are the values the operation column reports \u2014 Tarnel does not use Neo4j's "
            "single-letter 'c'/'u'/'d' spelling on either side.",
            text));
      }
    } else if (key == "nodeType") {
      TARNEL_TRY(selector.node_type, string_of(key, value));
    } else if (key == "relationshipType") {
      TARNEL_TRY(selector.relationship_type, string_of(key, value));
    } else if (key == "srcType") {
      TARNEL_TRY(selector.src_type, string_of(key, value));
    } else if (key == "tgtType") {
      TARNEL_TRY(selector.tgt_type, string_of(key, value));
    } else if (key == "nodeId") {
      TARNEL_TRY(selector.node_id, id_of(key, value));
    } else if (key == "srcId") {
      TARNEL_TRY(selector.src_id, id_of(key, value));
    } else if (key == "tgtId") {
      TARNEL_TRY(selector.tgt_id, id_of(key, value));
    } else if (key == "labels") {
      TARNEL_TRY(selector.labels, parse_selector_string_list(key, value));
    } else if (key == "changesTo") {
      TARNEL_TRY(selector.changes_to, parse_selector_string_list(key, value));
    } else {
      std::string accepted;
      for (const std::string_view k : kSelectorKeys) {
        accepted += (accepted.empty() ? "" : ", ") + std::string(k);
      }
      return std::unexpected(
          fmt::format("db.cdc.query: unknown selector key '{}'. Accepted: {}.", key, accepted));
    }
  }
  return selector;
}

Result<std::vector<CdcSelector>, std::string> parse_cdc_selectors(const Value& value) {
  if (value.kind() != ValueKind::List) {
    return std::unexpected(fmt::format(
        "db.cdc.query: 'selectors' must be a list of maps, got {}. Each map is one filter and an "
        "event matches if *any* of them matches it, so [{{operation: 'delete'}}, {{nodeType: "
        "'Person'}}] reads every delete plus every change to a Person.",
        debug_string(value)));
  }
  // An empty list is accepted, unlike an empty map inside it, and yields no selectors, which lets
  // every change through.
  std::vector<CdcSelector> selectors;
  for (const Value& entry : value.as_list()) {
    TARNEL_TRY(CdcSelector selector, parse_cdc_selector_map(entry));
    selectors.push_back(std::move(selector));
  }
  return selectors;
}

// All set fields must hold together. The cheap comparisons come first and the property comparison
// last, so most of the work is skipped once an earlier field fails.
bool cdc_selector_matches(const CdcSelector& s, const ChangeEvent& change) {
  // Naming a field of one element excludes the other element even without `elementType`. A map
  // with both `nodeType` and `srcType` therefore matches nothing: nodes fail on the second key and
  // relationships on the first.
  const bool node_only = s.node_type || s.node_id || s.labels;
  const bool relationship_only =
      s.relationship_type || s.src_type || s.tgt_type || s.src_id || s.tgt_id;
  const bool is_node = change.element == CdcElement::Node;
  if ((node_only && !is_node) || (relationship_only && is_node)) return false;
  if (s.element && *s.element != change.element) return false;
  if (s.operation && *s.operation != change.operation) return false;
  if (s.node_type && *s.node_type != change.node_type) return false;
  if (s.node_id && !value_eq(*s.node_id, change.node_id)) return false;
  if (s.labels) {
    const std::vector<std::string>* labels = change_labels(change);
    // Without an image on either side the labels are unknown, and unknown labels do not satisfy
    // the constraint.
    if (labels == nullptr) return false;
    // Every listed label has to be present; extra labels on the node do no harm.
    for (const std::string& label : *s.labels) {
      if (std::ranges::find(*labels, label) == labels->end()) return false;
    }
  }
  if (s.relationship_type && *s.relationship_type != change.relationship_type) return false;
  if (s.src_type && *s.src_type != change.src_type) return false;
  if (s.tgt_type && *s.tgt_type != change.tgt_type) return false;
  if (s.src_id && !value_eq(*s.src_id, change.src_id)) return false;
  if (s.tgt_id && !value_eq(*s.tgt_id, change.tgt_id)) return false;
  // One changed property out of the list is enough, in contrast to `labels`. The comparison needs
  // before-images, which is why cdc_query refuses this key for a log that does not capture them.
  if (s.changes_to) {
    const bool any = std::ranges::any_of(
        *s.changes_to, [&](const std::string& name) { return property_changed(change, name); });
    if (!any) return false;
  }
  return true;
}

// Hands out the next matching event and remembers where to go on. The iterators in `selection`
// must stay valid between calls, so the caller keeps the log locked for the whole walk.
std::optional<ChangeEvent> next_selected_change(ChangeSelection& selection) {
  if (selection.take == 0) return std::nullopt;
  // Counted before the search, yet only matches use up the cap: a call either returns an event or
  // has reached the end, after which nothing is left to count. With a cap of 2, two calls return
  // events and the third stops at the test above.
  --selection.take;
  while (selection.next != selection.end) {
    // Steps past the event before testing it, so the next call does not see it again. What is
    // returned is a copy, which the caller may move from without disturbing the ring.
    const ChangeEvent& change = *selection.next++;
    if (selectors_pass(selection.selectors, change)) return change;
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
