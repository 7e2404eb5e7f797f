/*
 * Writes the subset part of a snapshot as JSON: the filters with their predicates, the visible
 * nodes and edge ids, the counts and the distributions. Data runs from
 * `wire_write_subset_snapshot` down through the list writers to single records, all on one
 * JsonWriter. A predicate is a variant, and its `kind` text tells the reader which other members
 * to expect. The two visible lists can be copied from text written earlier instead of being
 * written again.
 */
#include "visual-core/protocol/wire_subset_records.h"

#include <type_traits>
#include <variant>

#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

json::WriteStatus subset_wire_field_ref(json::JsonWriter& out, const FieldRef& field) {
  TARNEL_TRY_VOID(out.key("field"));
  return wire_write_field_ref(out, field);
}

// Shared by the category, numeric-range and missing predicates, which end with these two members
// in this order. It writes members without braces, so the predicate's object must still be open.
json::WriteStatus subset_wire_flags(json::JsonWriter& out, bool include_null,
                                    bool include_missing) {
  TARNEL_TRY_VOID(out.field_bool("include_null", include_null));
  return out.field_bool("include_missing", include_missing);
}

}  // namespace

json::WriteStatus wire_write_subset_predicate(json::JsonWriter& out,
                                              const SubsetPredicate& predicate) {
  TARNEL_TRY_VOID(out.begin_object());
  // The visitor writes just the members, while the braces stay outside it, so each alternative
  // shares one opening and one closing. Its return type is spelled out so that all branches hand
  // back the same WriteStatus.
  TARNEL_TRY_VOID(std::visit(
      [&](const auto& p) -> json::WriteStatus {
        using P = std::decay_t<decltype(p)>;
        // The choice is made at compile time for each alternative, so `p.node_types` is compiled
        // just for the type that has it. A plain `if` would fail to build for the others. `kind`
        // is written first in each branch.
        if constexpr (std::is_same_v<P, SubsetPredicate::Type>) {
          TARNEL_TRY_VOID(out.field_string("kind", "type"));
          return out.field_strings("node_types", p.node_types);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::Category>) {
          TARNEL_TRY_VOID(out.field_string("kind", "category"));
          TARNEL_TRY_VOID(subset_wire_field_ref(out, p.field));
          TARNEL_TRY_VOID(wire_write_field_typed_values(out, "values", p.values));
          return subset_wire_flags(out, p.include_null, p.include_missing);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::NumericRange>) {
          // The kind texts are part of the wire format and are spelled here by hand, with a hyphen
          // in this one. Renaming the C++ type does not change them, and changing the text changes
          // what readers see. `min` and `max` are typed values, not bare numbers from this
          // function.
          TARNEL_TRY_VOID(out.field_string("kind", "numeric-range"));
          TARNEL_TRY_VOID(subset_wire_field_ref(out, p.field));
          TARNEL_TRY_VOID(wire_write_field_typed_value(out, "min", p.min));
          TARNEL_TRY_VOID(wire_write_field_typed_value(out, "max", p.max));
          return subset_wire_flags(out, p.include_null, p.include_missing);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::Missing>) {
          TARNEL_TRY_VOID(out.field_string("kind", "missing"));
          TARNEL_TRY_VOID(subset_wire_field_ref(out, p.field));
          return subset_wire_flags(out, p.include_null, p.include_missing);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::Relation>) {
          TARNEL_TRY_VOID(out.field_string("kind", "relation"));
          return out.field_strings("names", p.names);
        } else {
          // Takes whatever alternative the branches above do not name, and writes
          // `{"kind":"hide-isolated"}` with no other member. An alternative added to the variant
          // needs its own branch above, since it would otherwise compile and land here.
          return out.field_string("kind", "hide-isolated");
        }
      },
      predicate.kind));
  return out.end_object();
}

json::WriteStatus wire_write_subset_filter(json::JsonWriter& out, const SubsetFilter& filter) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("id", filter.id));
  // A disabled filter is written like an enabled one, predicate included, so the reader gets the
  // whole list and tells them apart by this flag.
  TARNEL_TRY_VOID(out.field_bool("enabled", filter.enabled));
  TARNEL_TRY_VOID(out.key("predicate"));
  TARNEL_TRY_VOID(wire_write_subset_predicate(out, filter.predicate));
  return out.end_object();
}

json::WriteStatus wire_write_subset_filters(json::JsonWriter& out,
                                            std::span<const SubsetFilter> filters) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const SubsetFilter& filter : filters) TARNEL_TRY_VOID(wire_write_subset_filter(out, filter));
  return out.end_array();
}

json::WriteStatus wire_write_field_predicates(json::JsonWriter& out,
                                              std::span<const SubsetFilter> filters) {
  TARNEL_TRY_VOID(out.key("predicates"));
  return wire_write_subset_filters(out, filters);
}

json::WriteStatus wire_write_subset_distribution(json::JsonWriter& out,
                                                 const SubsetDistribution& distribution) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("id", distribution.id));
  TARNEL_TRY_VOID(out.field_string("scope", distribution.scope));
  TARNEL_TRY_VOID(out.field_u32("input_nodes", distribution.input_nodes));
  TARNEL_TRY_VOID(out.field_u32("matching_nodes", distribution.matching_nodes));
  // Here `null` is the name of a member whose value is a count, as in `"null":3`; it is not a JSON
  // null. It stands apart from the `missing` and `unavailable` counts below.
  TARNEL_TRY_VOID(out.field_u32("null", distribution.null));
  TARNEL_TRY_VOID(out.field_u32("missing", distribution.missing));
  TARNEL_TRY_VOID(out.field_u32("unavailable", distribution.unavailable));
  TARNEL_TRY_VOID(wire_write_field_typed_value(out, "min", distribution.min));
  TARNEL_TRY_VOID(wire_write_field_typed_value(out, "max", distribution.max));
  TARNEL_TRY_VOID(out.key("categories"));
  TARNEL_TRY_VOID(out.begin_array());
  // Categories go out in the order the record holds them, with no sorting or merging here. Each
  // one is an object with a typed value and its count, so a value that occurs 4 times gives
  // `"count":4` beside it.
  for (const DistributionCategory& category : distribution.categories) {
    TARNEL_TRY_VOID(out.begin_object());
    TARNEL_TRY_VOID(out.key("value"));
    TARNEL_TRY_VOID(wire_write_typed_value(out, category.value));
    TARNEL_TRY_VOID(out.field_u32("count", category.count));
    TARNEL_TRY_VOID(out.end_object());
  }
  TARNEL_TRY_VOID(out.end_array());
  // This count belongs to the distribution, not to a category, so it must come after the array is
  // closed.
  TARNEL_TRY_VOID(out.field_u32("other_values", distribution.other_values));
  return out.end_object();
}

json::WriteStatus wire_write_field_distributions(
    json::JsonWriter& out, std::span<const SubsetDistribution> distributions) {
  TARNEL_TRY_VOID(out.key("distributions"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const SubsetDistribution& distribution : distributions) {
    TARNEL_TRY_VOID(wire_write_subset_distribution(out, distribution));
  }
  return out.end_array();
}

json::WriteStatus wire_write_subset_visible_nodes(json::JsonWriter& out,
                                                  std::span<const NodeHandle> nodes) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const NodeHandle& handle : nodes) TARNEL_TRY_VOID(wire_write_node_handle(out, handle));
  return out.end_array();
}

json::WriteStatus wire_write_subset_visible_edge_ids(json::JsonWriter& out,
                                                     std::span<const std::uint32_t> edge_ids) {
  TARNEL_TRY_VOID(out.begin_array());
  // The 32-bit ids are widened to the writer's 64-bit call, which leaves their values unchanged.
  // They become bare numbers in the array, unlike the visible nodes, which are written as handles.
  for (const std::uint32_t id : edge_ids) TARNEL_TRY_VOID(out.u64(id));
  return out.end_array();
}

// Writes the whole subset object. The filters, counts and distributions are taken from `subset` on
// each call, and the two visible lists from `texts` where given. As the lists and counts may have
// different sources, the caller must pass texts that belong to this subset.
json::WriteStatus wire_write_subset_snapshot(json::JsonWriter& out, const SubsetSnapshot& subset,
                                             const SubsetListTexts& texts) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_field_predicates(out, subset.predicates));
  TARNEL_TRY_VOID(out.key("visible_nodes"));
  // An empty text means "write it from the records", not "no nodes are visible". A list with no
  // nodes that was written earlier is the two characters `[]`, so it is copied. The text goes in
  // as the complete value of the key above.
  TARNEL_TRY_VOID(texts.visible_nodes.empty()
                      ? wire_write_subset_visible_nodes(out, subset.visible_nodes)
                      : out.raw(texts.visible_nodes));
  TARNEL_TRY_VOID(out.key("visible_edge_ids"));
  TARNEL_TRY_VOID(texts.visible_edge_ids.empty()
                      ? wire_write_subset_visible_edge_ids(out, subset.visible_edge_ids)
                      : out.raw(texts.visible_edge_ids));
  TARNEL_TRY_VOID(out.key("counts"));
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("loaded_nodes", subset.counts.loaded_nodes));
  TARNEL_TRY_VOID(out.field_u32("loaded_edges", subset.counts.loaded_edges));
  // The name `visible_nodes` is used twice in the output: the outer member is the list of handles,
  // and this one inside `counts` is a number. The inner object keeps them apart. The number is
  // copied from the record, not taken from the length of the list.
  TARNEL_TRY_VOID(out.field_u32("visible_nodes", subset.counts.visible_nodes));
  TARNEL_TRY_VOID(out.field_u32("visible_edges", subset.counts.visible_edges));
  TARNEL_TRY_VOID(out.end_object());
  TARNEL_TRY_VOID(wire_write_field_distributions(out, subset.distributions));
  return out.end_object();
}

json::WriteStatus wire_write_field_subset(json::JsonWriter& out, const SubsetSnapshot& subset,
                                          const SubsetListTexts& texts) {
  // Passes `texts` on unchanged, so the choice between stored text and records is made in
  // `wire_write_subset_snapshot` for callers of either function.
  TARNEL_TRY_VOID(out.key("subset"));
  return wire_write_subset_snapshot(out, subset, texts);
}

}  // namespace tarnel::visual
