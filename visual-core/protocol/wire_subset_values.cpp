/*
 * Builds value trees of the subset records by running each record's streaming serialization
 * through wire_tree, so every member is defined in one place. The field functions insert such a
 * tree under a fixed key of an object that the caller owns.
 */
#include "visual-core/protocol/wire_subset_values.h"

#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {
namespace json = engine::json;

json::Value serialize_subset_filter_to_value(const SubsetFilter& filter) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_subset_filter(w, filter); });
}

json::Value serialize_subset_filter_list_to_value(std::span<const SubsetFilter> filters) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_subset_filters(w, filters); });
}

void serialize_predicates_field_to_value(json::Object& object,
                                         std::span<const SubsetFilter> filters) {
  object.insert("predicates", serialize_subset_filter_list_to_value(filters));
}

void serialize_subset_distributions_field_to_value(
    json::Object& object, std::span<const SubsetDistribution> distributions) {
  // The streaming form of this list comes with its key and cannot stand alone as a value, so each
  // distribution becomes its own tree and the array is put together here.
  json::Array items;
  items.reserve(distributions.size());
  for (const SubsetDistribution& distribution : distributions) {
    items.push_back(wire_tree(
        [&](json::JsonWriter& w) { return wire_write_subset_distribution(w, distribution); }));
  }
  object.insert("distributions", json::Value(std::move(items)));
}

json::Value serialize_subset_snapshot_to_value(const SubsetSnapshot& subset) {
  // No list texts are passed, so both visible arrays are written from the records.
  return wire_tree([&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, subset); });
}

void serialize_subset_snapshot_field_to_value(json::Object& object, const SubsetSnapshot& subset) {
  object.insert("subset", serialize_subset_snapshot_to_value(subset));
}

}  // namespace tarnel::visual
