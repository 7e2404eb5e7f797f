#pragma once
// The value-tree forms of the subset records: the filter list, the distributions and the whole
// subset snapshot, for the shared snapshot's "subset", the view-state tool and the saved bookmark
// document's "predicates".
//
// Each is the record's one wire serialization (wire_subset_records.h) run into the tree sink
// (wire_tree.h): the same members as the field-order text of the shared-update frame and the HTTP
// body (`wire_write_field_subset`), keys in ascending byte order ("counts", "distributions",
// "predicates", "visible_edge_ids", "visible_nodes"; "enabled", "id", "predicate"; a predicate's
// "kind" among its members). Nothing is left out: a range without bounds has "min":null and
// "max":null, a filter list without filters is []. None of them can fail.

#include <span>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/subset.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::Value serialize_subset_filter_to_value(const SubsetFilter& filter);
// The filters in list order ([] when none).
[[nodiscard]] engine::json::Value serialize_subset_filter_list_to_value(
    std::span<const SubsetFilter> filters);
// The key "predicates" holding the list above.
void serialize_predicates_field_to_value(engine::json::Object& object,
                                         std::span<const SubsetFilter> filters);
// The key "distributions": one object per distribution in order ([] when none).
void serialize_subset_distributions_field_to_value(
    engine::json::Object& object, std::span<const SubsetDistribution> distributions);

[[nodiscard]] engine::json::Value serialize_subset_snapshot_to_value(const SubsetSnapshot& subset);
// The key "subset".
void serialize_subset_snapshot_field_to_value(engine::json::Object& object,
                                              const SubsetSnapshot& subset);

}  // namespace tarnel::visual
