#pragma once
// The wire forms of the subset records, one serialization each (wire_values.h): members in the
// order listed, absent optional values null, no member left out.
//
//   SubsetFilter          {id, enabled, predicate}
//   SubsetPredicate       {"kind":"type", node_types}
//                         | {"kind":"category", field, values, include_null, include_missing}
//                         | {"kind":"numeric-range", field, min (value|null), max (value|null),
//                            include_null, include_missing}
//                         | {"kind":"missing", field, include_null, include_missing}
//                         | {"kind":"relation", names} | {"kind":"hide-isolated"}
//   SubsetSnapshot        {predicates, visible_nodes, visible_edge_ids, counts, distributions}
//   SubsetCounts          {loaded_nodes, loaded_edges, visible_nodes, visible_edges}
//   SubsetDistribution    {id, scope, input_nodes, matching_nodes, null, missing, unavailable,
//                          min (value|null), max (value|null), categories, other_values}
//   DistributionCategory  {value, count}

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/base/json/writer.h"
#include "visual-core/model/subset.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_subset_predicate(
    engine::json::JsonWriter& out, const SubsetPredicate& predicate);
[[nodiscard]] engine::json::WriteStatus wire_write_subset_filter(engine::json::JsonWriter& out,
                                                                 const SubsetFilter& filter);
// A filter list as one value: the form whose size the subset code bounds.
[[nodiscard]] engine::json::WriteStatus wire_write_subset_filters(
    engine::json::JsonWriter& out, std::span<const SubsetFilter> filters);
// The member "predicates".
[[nodiscard]] engine::json::WriteStatus wire_write_field_predicates(
    engine::json::JsonWriter& out, std::span<const SubsetFilter> filters);

[[nodiscard]] engine::json::WriteStatus wire_write_subset_distribution(
    engine::json::JsonWriter& out, const SubsetDistribution& distribution);
// The member "distributions".
[[nodiscard]] engine::json::WriteStatus wire_write_field_distributions(
    engine::json::JsonWriter& out, std::span<const SubsetDistribution> distributions);

// The compact JSON of a subset's "visible_nodes" and "visible_edge_ids" arrays written earlier,
// to be copied in place of writing them again; an empty text is written from the records.
struct SubsetListTexts {
  std::string_view visible_nodes;
  std::string_view visible_edge_ids;
};

// The array of visible nodes (node handles).
[[nodiscard]] engine::json::WriteStatus wire_write_subset_visible_nodes(
    engine::json::JsonWriter& out, std::span<const NodeHandle> nodes);
// The array of visible edge ids.
[[nodiscard]] engine::json::WriteStatus wire_write_subset_visible_edge_ids(
    engine::json::JsonWriter& out, std::span<const std::uint32_t> edge_ids);

[[nodiscard]] engine::json::WriteStatus wire_write_subset_snapshot(
    engine::json::JsonWriter& out, const SubsetSnapshot& subset, const SubsetListTexts& texts = {});
// The member "subset".
[[nodiscard]] engine::json::WriteStatus wire_write_field_subset(engine::json::JsonWriter& out,
                                                                const SubsetSnapshot& subset,
                                                                const SubsetListTexts& texts = {});

}  // namespace tarnel::visual
