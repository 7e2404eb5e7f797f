/*
 * Reads subset filters and their predicates through one shared set of records, built on first use
 * by `subset_readers`. Whole values enter as a source, buffered content or a value tree, and the
 * last two are wrapped in a source before the same readers run. The remaining functions reach into
 * single records of the set, either to decode one variant's fields or to look up a key's index, so
 * they follow any change to the declarations.
 */
#include "visual-cli/request/subset_filter_reader.h"

#include <utility>

#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"
#include "visual-cli/request/typed_value_reader.h"

namespace tarnel::server {

using visual::SubsetFilter;
using visual::SubsetPredicate;

const SubsetReaders<SubsetPredicate, SubsetFilter>& subset_filter_readers() {
  // These three readers are what sets this door apart: they decide how a field, a category's
  // values and a numeric bound are read, while the keys and their order come from the template.
  static const auto readers = subset_readers<SubsetPredicate, SubsetFilter>(
      "SubsetPredicate", "SubsetFilter", read_field_ref, read_typed_value_list,
      read_optional_typed_value);
  return readers;
}

json::DecodeResult<SubsetPredicate> read_subset_predicate(json::Source& source) {
  return subset_filter_readers().read_predicate(source);
}

json::DecodeResult<std::vector<SubsetFilter>> read_subset_filters(json::Source& source) {
  return subset_filter_readers().read_filters(source);
}

json::DecodeResult<std::vector<SubsetFilter>> deserialize_subset_filters_from_content(
    const json::Content& content) {
  return read_content(content, read_subset_filters);
}

json::DecodeResult<std::vector<SubsetFilter>> deserialize_subset_filters_from_value(
    json::Value value) {
  return read_tree(value, read_subset_filters);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_from_content(
    const json::Content& content) {
  return read_content(content, read_subset_predicate);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_from_value(
    const json::Value& value) {
  return read_tree(value, read_subset_predicate);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_type_from_content(
    const json::Content& rest) {
  // The caller has already chosen the variant, and the tag is not checked again here. The rest of
  // a category predicate, for example, would fail for want of "node_types".
  return read_variant_rest<SubsetPredicate>(subset_filter_readers().type, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_category_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_filter_readers().category, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_numeric_range_from_content(
    const json::Content& rest) {
  // Both bounds are optional, so an object holding just a valid "field" decodes as a range with
  // neither bound.
  return read_variant_rest<SubsetPredicate>(subset_filter_readers().numeric_range, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_missing_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_filter_readers().missing, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_relation_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_filter_readers().relation, rest);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant(std::string_view name) {
  // Unlike the field lookups below, this one can fail: an unknown kind is an error, not an index.
  return variant_index_from_bytes(subset_filter_readers().tagged.names(), name);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant_bytes(std::string_view bytes) {
  return visit_predicate_kind_variant(bytes);
}

std::size_t visit_numeric_range_field(std::string_view name) {
  // The index is the key's place in the record's declaration: "max" is declared third and gives 2.
  // A field inserted before it would shift it to 3.
  return field_index(subset_filter_readers().numeric_range.core().names(), name);
}

std::size_t visit_numeric_range_field_bytes(std::string_view bytes) {
  return visit_numeric_range_field(bytes);
}

std::size_t visit_missing_predicate_field(std::string_view name) {
  // Indexes belong to one record: "include_null" is 1 here but 3 in a numeric range.
  return field_index(subset_filter_readers().missing.core().names(), name);
}

std::size_t visit_filter_arg_field(std::string_view name) {
  return field_index(subset_filter_readers().filter.core().names(), name);
}

std::size_t visit_subset_filter_field_string(std::string name) {
  // The string need only live for this call, since the result is a plain number.
  return visit_filter_arg_field(name);
}

}  // namespace tarnel::server
