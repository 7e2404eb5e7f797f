#include "visual-cli/request/subset_filter_reader.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"
#include "visual-cli/request/typed_value_reader.h"

namespace tarnel::server {

using visual::SubsetFilter;
using visual::SubsetPredicate;

namespace {

const json::Record<SubsetPredicate::Type>& subset_type_fields() {
  using Type = SubsetPredicate::Type;
  static const auto record = json::Record<Type>::variant("SubsetPredicate", "Type")
                                 .required("node_types", &Type::node_types);
  return record;
}

const json::Record<SubsetPredicate::Category>& subset_category_fields() {
  using Category = SubsetPredicate::Category;
  static const auto record =
      json::Record<Category>::variant("SubsetPredicate", "Category")
          .custom("field", json::Presence::Required, &Category::field, read_field_ref)
          .custom("values", json::Presence::Required, &Category::values, read_typed_value_list)
          .defaulted("include_null", &Category::include_null)
          .defaulted("include_missing", &Category::include_missing);
  return record;
}

const json::Record<SubsetPredicate::NumericRange>& subset_numeric_range_fields() {
  using NumericRange = SubsetPredicate::NumericRange;
  static const auto record =
      json::Record<NumericRange>::variant("SubsetPredicate", "NumericRange")
          .custom("field", json::Presence::Required, &NumericRange::field, read_field_ref)
          .custom("min", json::Presence::Optional, &NumericRange::min, read_optional_typed_value)
          .custom("max", json::Presence::Optional, &NumericRange::max, read_optional_typed_value)
          .defaulted("include_null", &NumericRange::include_null)
          .defaulted("include_missing", &NumericRange::include_missing);
  return record;
}

const json::Record<SubsetPredicate::Missing>& subset_missing_fields() {
  using Missing = SubsetPredicate::Missing;
  static const auto record =
      json::Record<Missing>::variant("SubsetPredicate", "Missing")
          .custom("field", json::Presence::Required, &Missing::field, read_field_ref)
          .defaulted("include_null", &Missing::include_null)
          .defaulted("include_missing", &Missing::include_missing);
  return record;
}

const json::Record<SubsetPredicate::Relation>& subset_relation_fields() {
  using Relation = SubsetPredicate::Relation;
  static const auto record = json::Record<Relation>::variant("SubsetPredicate", "Relation")
                                 .required("names", &Relation::names);
  return record;
}

// Hide-isolated is read as a record without fields: its object ignores every key, and its array
// form refuses any element after the tag.
const json::Record<SubsetPredicate::HideIsolated>& subset_hide_isolated_fields() {
  static const auto record =
      json::Record<SubsetPredicate::HideIsolated>::variant("SubsetPredicate", "HideIsolated");
  return record;
}

template <class V>
SubsetPredicate make_subset_predicate(V&& fields) {
  return SubsetPredicate{std::forward<V>(fields)};
}

template <class V>
json::DecodeResult<SubsetPredicate> read_subset_variant_rest(const json::Record<V>& record,
                                                             const json::Content& rest) {
  json::ContentSource source(rest, json::InputKind::Content);
  auto fields = record.decode(source);
  if (!fields) return std::unexpected(std::move(fields).error());
  return SubsetPredicate{std::move(*fields)};
}

}  // namespace

const json::TaggedUnion<SubsetPredicate>& subset_predicate_union() {
  static const auto tagged =
      json::TaggedUnion<SubsetPredicate>("SubsetPredicate", "kind")
          .variant("type", subset_type_fields(), make_subset_predicate<SubsetPredicate::Type>)
          .variant("category", subset_category_fields(),
                   make_subset_predicate<SubsetPredicate::Category>)
          .variant("numeric-range", subset_numeric_range_fields(),
                   make_subset_predicate<SubsetPredicate::NumericRange>)
          .variant("missing", subset_missing_fields(),
                   make_subset_predicate<SubsetPredicate::Missing>)
          .variant("relation", subset_relation_fields(),
                   make_subset_predicate<SubsetPredicate::Relation>)
          .variant("hide-isolated", subset_hide_isolated_fields(),
                   make_subset_predicate<SubsetPredicate::HideIsolated>);
  return tagged;
}

const json::Record<SubsetFilter>& subset_filter_record() {
  static const auto record = json::Record<SubsetFilter>("SubsetFilter")
                                 .required("id", &SubsetFilter::id)
                                 .defaulted("enabled", &SubsetFilter::enabled)
                                 .custom("predicate", json::Presence::Required,
                                         &SubsetFilter::predicate, read_subset_predicate);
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
  json::ContentSource source(content, json::InputKind::Content);
  return read_subset_filters(source);
}

json::DecodeResult<std::vector<SubsetFilter>> deserialize_subset_filters_from_value(
    json::Value value) {
  const json::Content content = json::Content::from_value(value);
  json::ContentSource source(content, json::InputKind::ValueTree);
  return read_subset_filters(source);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_subset_predicate(source);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_from_value(
    const json::Value& value) {
  const json::Content content = json::Content::from_value(value);
  json::ContentSource source(content, json::InputKind::ValueTree);
  return read_subset_predicate(source);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_type_from_content(
    const json::Content& rest) {
  return read_subset_variant_rest(subset_type_fields(), rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_category_from_content(
    const json::Content& rest) {
  return read_subset_variant_rest(subset_category_fields(), rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_numeric_range_from_content(
    const json::Content& rest) {
  return read_subset_variant_rest(subset_numeric_range_fields(), rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_missing_from_content(
    const json::Content& rest) {
  return read_subset_variant_rest(subset_missing_fields(), rest);
}

json::DecodeResult<SubsetPredicate> deserialize_subset_predicate_relation_from_content(
    const json::Content& rest) {
  return read_subset_variant_rest(subset_relation_fields(), rest);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant(std::string_view name) {
  return variant_index_from_bytes(subset_predicate_union().names(), name);
}

json::DecodeResult<std::size_t> visit_predicate_kind_variant_bytes(std::string_view bytes) {
  return visit_predicate_kind_variant(bytes);
}

std::size_t visit_numeric_range_field(std::string_view name) {
  return field_index(subset_numeric_range_fields().core().names(), name);
}

std::size_t visit_numeric_range_field_bytes(std::string_view bytes) {
  return visit_numeric_range_field(bytes);
}

std::size_t visit_missing_predicate_field(std::string_view name) {
  return field_index(subset_missing_fields().core().names(), name);
}

std::size_t visit_filter_arg_field(std::string_view name) {
  return field_index(subset_filter_record().core().names(), name);
}

std::size_t visit_subset_filter_field_string(std::string name) {
  return visit_filter_arg_field(name);
}

}  // namespace tarnel::server
