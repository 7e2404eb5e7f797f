#include "visual-cli/mcp/filter_arg_reader.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/mcp/field_arg.h"
#include "visual-cli/mcp/filter_arg_value.h"
#include "visual-cli/mcp/scalar_arg.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

namespace {

json::DecodeResult<std::vector<ScalarArg>> read_scalar_arg_list(json::Source& source) {
  return read_list(source, read_scalar_arg);
}

json::DecodeResult<std::optional<ScalarArg>> read_optional_scalar_arg(json::Source& source) {
  return read_optional(source, read_scalar_arg);
}

const json::Record<PredicateArg::Type>& predicate_arg_type_fields() {
  using Type = PredicateArg::Type;
  static const auto record =
      json::Record<Type>::variant("PredicateArg", "Type").required("node_types", &Type::node_types);
  return record;
}

const json::Record<PredicateArg::Category>& predicate_arg_category_fields() {
  using Category = PredicateArg::Category;
  static const auto record =
      json::Record<Category>::variant("PredicateArg", "Category")
          .custom("field", json::Presence::Required, &Category::field, read_field_arg)
          .custom("values", json::Presence::Required, &Category::values, read_scalar_arg_list)
          .defaulted("include_null", &Category::include_null)
          .defaulted("include_missing", &Category::include_missing);
  return record;
}

const json::Record<PredicateArg::NumericRange>& predicate_arg_numeric_range_fields() {
  using NumericRange = PredicateArg::NumericRange;
  static const auto record =
      json::Record<NumericRange>::variant("PredicateArg", "NumericRange")
          .custom("field", json::Presence::Required, &NumericRange::field, read_field_arg)
          .custom("min", json::Presence::Optional, &NumericRange::min, read_optional_scalar_arg)
          .custom("max", json::Presence::Optional, &NumericRange::max, read_optional_scalar_arg)
          .defaulted("include_null", &NumericRange::include_null)
          .defaulted("include_missing", &NumericRange::include_missing);
  return record;
}

const json::Record<PredicateArg::Missing>& predicate_arg_missing_fields() {
  using Missing = PredicateArg::Missing;
  static const auto record =
      json::Record<Missing>::variant("PredicateArg", "Missing")
          .custom("field", json::Presence::Required, &Missing::field, read_field_arg)
          .defaulted("include_null", &Missing::include_null)
          .defaulted("include_missing", &Missing::include_missing);
  return record;
}

const json::Record<PredicateArg::Relation>& predicate_arg_relation_fields() {
  using Relation = PredicateArg::Relation;
  static const auto record = json::Record<Relation>::variant("PredicateArg", "Relation")
                                 .required("names", &Relation::names);
  return record;
}

// Hide-isolated is read as a record without fields: its object ignores every key, and its array
// form refuses any element after the tag.
const json::Record<PredicateArg::HideIsolated>& predicate_arg_hide_isolated_fields() {
  static const auto record =
      json::Record<PredicateArg::HideIsolated>::variant("PredicateArg", "HideIsolated");
  return record;
}

template <class V>
PredicateArg make_predicate_arg(V&& fields) {
  return PredicateArg{std::forward<V>(fields)};
}

}  // namespace

const json::TaggedUnion<PredicateArg>& predicate_arg_union() {
  static const auto tagged =
      json::TaggedUnion<PredicateArg>("PredicateArg", "kind")
          .variant("type", predicate_arg_type_fields(), make_predicate_arg<PredicateArg::Type>)
          .variant("category", predicate_arg_category_fields(),
                   make_predicate_arg<PredicateArg::Category>)
          .variant("numeric-range", predicate_arg_numeric_range_fields(),
                   make_predicate_arg<PredicateArg::NumericRange>)
          .variant("missing", predicate_arg_missing_fields(),
                   make_predicate_arg<PredicateArg::Missing>)
          .variant("relation", predicate_arg_relation_fields(),
                   make_predicate_arg<PredicateArg::Relation>)
          .variant("hide-isolated", predicate_arg_hide_isolated_fields(),
                   make_predicate_arg<PredicateArg::HideIsolated>);
  return tagged;
}

const json::Record<FilterArg>& filter_arg_record() {
  static const auto record =
      json::Record<FilterArg>("FilterArg")
          .required("id", &FilterArg::id)
          .defaulted("enabled", &FilterArg::enabled)
          .custom("predicate", json::Presence::Required, &FilterArg::predicate, read_predicate_arg);
  return record;
}

const json::Record<SubsetArgs>& subset_args_record() {
  static const auto record = json::Record<SubsetArgs>("SubsetArgs")
                                 .custom("predicates", json::Presence::Defaulted,
                                         &SubsetArgs::predicates, read_filter_args);
  return record;
}

json::DecodeResult<PredicateArg> read_predicate_arg(json::Source& source) {
  return predicate_arg_union().decode(source);
}

json::DecodeResult<FilterArg> read_filter_arg(json::Source& source) {
  return filter_arg_record().decode(source);
}

json::DecodeResult<std::vector<FilterArg>> read_filter_args(json::Source& source) {
  return read_list(source, read_filter_arg);
}

json::DecodeResult<std::vector<FilterArg>> deserialize_filter_args_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_filter_args(source);
}

json::DecodeResult<PredicateArg> deserialize_predicate_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_predicate_arg(source);
}

json::DecodeResult<std::size_t> deserialize_predicate_arg_kind_from_content(
    const json::Content& content) {
  const auto& names = predicate_arg_union().names();
  json::ContentSource source(content, json::InputKind::Content);
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != json::ValueKind::String && *kind != json::ValueKind::Number) {
    return std::unexpected(json::refuse_type(source, json::expect::kVariantIdentifier));
  }
  auto tag = source.scalar();
  if (!tag) return std::unexpected(std::move(tag).error());
  if (tag->kind == json::ValueKind::String) return variant_index_from_bytes(names, tag->text);
  if (!tag->number.is_u64()) {
    return std::unexpected(json::invalid_type(tag->describe(), json::expect::kVariantIdentifier));
  }
  if (tag->number.u64() >= names.size()) {
    return std::unexpected(
        json::invalid_value(json::Unexpected::unsigned_integer(tag->number.u64()),
                            json::expect::variant_index(names.size())));
  }
  return static_cast<std::size_t>(tag->number.u64());
}

json::DecodeResult<std::vector<ScalarArg>> deserialize_scalar_arg_list_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_scalar_arg_list(source);
}

std::size_t visit_category_field(std::string_view name) {
  return field_index(predicate_arg_category_fields().core().names(), name);
}

std::size_t visit_category_field_bytes(std::string_view bytes) {
  return visit_category_field(bytes);
}

std::expected<visual::SubsetRequest, McpError> mcp_subset_args_to_request(const SubsetArgs& args) {
  json::Object object;
  object.insert("predicates", serialize_subset_filters_to_value(args.predicates));
  const json::Content request = json::Content::from_value(json::Value(std::move(object)));
  json::ContentSource source(request, json::InputKind::ValueTree);
  auto read = subset_request_record().decode(source);
  if (!read) return std::unexpected(McpError{kMcpInternalError, read.error().text()});
  return std::move(*read);
}

}  // namespace tarnel::server
