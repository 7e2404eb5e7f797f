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

namespace {

const SubsetPredicateRecords<SubsetPredicate>& subset_records() {
  static const auto records = subset_predicate_records<SubsetPredicate>(
      "SubsetPredicate", read_field_ref, read_typed_value_list, read_optional_typed_value);
  return records;
}

}  // namespace

const json::TaggedUnion<SubsetPredicate>& subset_predicate_union() {
  return subset_records().tagged;
}

const json::Record<SubsetFilter>& subset_filter_record() {
  static const auto record = subset_filter_fields<SubsetFilter>("SubsetFilter", read_subset_predicate);
  return record;
}

json::DecodeResult<SubsetPredicate> read_subset_predicate(json::Source& source) {
  return subset_predicate_union().decode(source);
}

json::DecodeResult<std::vector<SubsetFilter>> read_subset_filters(json::Source& source) {
  return read_list(source, [](json::Source& s) { return subset_filter_record().decode(s); });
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
  return read_variant_rest<SubsetPredicate>(subset_records().type, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_category_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_records().category, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_numeric_range_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_records().numeric_range, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_missing_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_records().missing, rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_relation_from_content(
    const json::Content& rest) {
  return read_variant_rest<SubsetPredicate>(subset_records().relation, rest);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant(std::string_view name) {
  return variant_index_from_bytes(subset_predicate_union().names(), name);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant_bytes(std::string_view bytes) {
  return visit_predicate_kind_variant(bytes);
}

std::size_t visit_numeric_range_field(std::string_view name) {
  return field_index(subset_records().numeric_range.core().names(), name);
}

std::size_t visit_numeric_range_field_bytes(std::string_view bytes) {
  return visit_numeric_range_field(bytes);
}

std::size_t visit_missing_predicate_field(std::string_view name) {
  return field_index(subset_records().missing.core().names(), name);
}

std::size_t visit_filter_arg_field(std::string_view name) {
  return field_index(subset_filter_record().core().names(), name);
}

std::size_t visit_subset_filter_field_string(std::string name) {
  return visit_filter_arg_field(name);
}

}  // namespace tarnel::server
