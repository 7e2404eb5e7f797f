#pragma once
// Reading the subset filter list that the "subset" request, the subset body and the `set_subset`
// tool carry under "predicates":
//
//   a subset list     a JSON array of SubsetFilter, in order ("invalid type: {found}, expected a
//                     sequence" otherwise; [] clears the filters)
//   SubsetFilter      {id: string, enabled: boolean (true when absent), predicate}, or the array
//                     [id, enabled, predicate]; "struct SubsetFilter with 3 elements"
//   SubsetPredicate   tagged by "kind", fields in this order:
//     "type"           node_types: list of strings
//     "category"       field: FieldRef, values: list of TypedValue, include_null, include_missing
//     "numeric-range"  field: FieldRef, min, max: TypedValue or null, include_null, include_missing
//     "missing"        field: FieldRef, include_null, include_missing
//     "relation"       names: list of strings
//     "hide-isolated"  nothing
//
// The two flags are booleans, false when absent (and off the end of an array form); min and max
// may be left out of the object but not out of the array. Keys a record does not define are
// skipped at every level (the "field" is a `FieldRef` and refuses them itself). The predicate's
// tag follows the tagged-union rules of field_ref_reader.h ("internally tagged enum
// SubsetPredicate", "variant index 0 <= i < 6"); its fields are always read from the buffered
// rest, so they read alike from buffered content and from a value tree. Array forms: a short one is
// "invalid length {i}, expected struct variant SubsetPredicate::NumericRange with 5 elements" ({i}
// the first missing position after the tag), a long one "invalid length {n}, expected {k} elements
// in sequence" ({n} the elements after the tag, {k} those taken). The readers check shapes only:
// ids need not be unique, a min may exceed its max, and names are not looked up.
//
// The `set_subset` tool's twins `FilterArg` and `PredicateArg` (mcp/filter_arg.h) are read by the
// declarations below under their own names, with their own readers of a field and of a value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/request/source_readers.h"
#include "visual-core/model/subset.h"

namespace tarnel::server {

namespace json = engine::json;

// ---- declarations shared with the tool-argument twins ----------------------------------------

// The readers of one door's filter list: the records of the six predicate kinds of `P` (P::Type
// ... P::HideIsolated, members as in `SubsetPredicate`), the union over them named
// `predicate_name`, and the filter record over `F` {id, enabled (true when absent), predicate}
// named `filter_name`.
template <class P, class F>
struct SubsetReaders {
  json::Record<typename P::Type> type;
  json::Record<typename P::Category> category;
  json::Record<typename P::NumericRange> numeric_range;
  json::Record<typename P::Missing> missing;
  json::Record<typename P::Relation> relation;
  json::Record<typename P::HideIsolated> hide_isolated;
  json::TaggedUnion<P> tagged;
  json::Record<F> filter;

  [[nodiscard]] json::DecodeResult<P> read_predicate(json::Source& source) const {
    return tagged.decode(source);
  }
  // A JSON array of filters ("invalid type: {found}, expected a sequence" otherwise).
  [[nodiscard]] json::DecodeResult<std::vector<F>> read_filters(json::Source& source) const {
    return read_list(source, [this](json::Source& one) { return filter.decode(one); });
  }
};

// The declarations over `P` and `F`: a predicate's field read by `read_field`, category values by
// `read_values` (a list) and numeric bounds by `read_bound` (null is absent).
template <class P, class F, class ReadField, class ReadValues, class ReadBound>
[[nodiscard]] SubsetReaders<P, F> subset_readers(std::string_view predicate_name,
                                                 std::string_view filter_name, ReadField read_field,
                                                 ReadValues read_values, ReadBound read_bound) {
  using Type = typename P::Type;
  using Category = typename P::Category;
  using NumericRange = typename P::NumericRange;
  using Missing = typename P::Missing;
  using Relation = typename P::Relation;
  using HideIsolated = typename P::HideIsolated;
  constexpr auto kRequired = json::Presence::Required;
  constexpr auto kOptional = json::Presence::Optional;
  const std::string_view name = predicate_name;
  auto type = json::Record<Type>::variant(name, "Type").required("node_types", &Type::node_types);
  auto category = json::Record<Category>::variant(name, "Category")
                      .custom("field", kRequired, &Category::field, read_field)
                      .custom("values", kRequired, &Category::values, read_values)
                      .defaulted("include_null", &Category::include_null)
                      .defaulted("include_missing", &Category::include_missing);
  auto numeric_range = json::Record<NumericRange>::variant(name, "NumericRange")
                           .custom("field", kRequired, &NumericRange::field, read_field)
                           .custom("min", kOptional, &NumericRange::min, read_bound)
                           .custom("max", kOptional, &NumericRange::max, read_bound)
                           .defaulted("include_null", &NumericRange::include_null)
                           .defaulted("include_missing", &NumericRange::include_missing);
  auto missing = json::Record<Missing>::variant(name, "Missing")
                     .custom("field", kRequired, &Missing::field, read_field)
                     .defaulted("include_null", &Missing::include_null)
                     .defaulted("include_missing", &Missing::include_missing);
  auto relation =
      json::Record<Relation>::variant(name, "Relation").required("names", &Relation::names);
  // Hide-isolated is read as a record without fields: its object ignores every key, and its array
  // form refuses any element after the tag.
  auto hide_isolated = json::Record<HideIsolated>::variant(name, "HideIsolated");
  auto make = [](auto&& fields) { return P{std::move(fields)}; };
  auto tagged = json::TaggedUnion<P>(name, "kind")
                    .variant("type", type, make)
                    .variant("category", category, make)
                    .variant("numeric-range", numeric_range, make)
                    .variant("missing", missing, make)
                    .variant("relation", relation, make)
                    .variant("hide-isolated", hide_isolated, make);
  auto filter = json::Record<F>(filter_name)
                    .required("id", &F::id)
                    .defaulted("enabled", &F::enabled)
                    .custom("predicate", kRequired, &F::predicate,
                            [tagged](json::Source& s) { return tagged.decode(s); });
  return {std::move(type),    std::move(category), std::move(numeric_range),
          std::move(missing), std::move(relation), std::move(hide_isolated),
          std::move(tagged),  std::move(filter)};
}

// ---- SubsetFilter and SubsetPredicate ----------------------------------------------------------

[[nodiscard]] const SubsetReaders<visual::SubsetPredicate, visual::SubsetFilter>&
subset_filter_readers();

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> read_subset_predicate(
    json::Source& source);
[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>> read_subset_filters(
    json::Source& source);

[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>>
deserialize_subset_filters_from_content(const json::Content& content);
// From a value tree handed over by the caller (the re-encoded `set_subset` arguments).
[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>>
deserialize_subset_filters_from_value(json::Value value);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> deserialize_subset_predicate_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> deserialize_subset_predicate_from_value(
    const json::Value& value);

// The fields of one variant from the buffered rest of a tagged object or array (tag taken out).
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_type_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_category_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_numeric_range_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_missing_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_relation_from_content(const json::Content& rest);

// Name tables. The predicate kind: "type" 0 ... "hide-isolated" 5, others refused as unknown
// variants. The keys of a numeric-range predicate: "field" 0, "min" 1, "max" 2, "include_null" 3,
// "include_missing" 4, any other 5 (skipped); of a missing predicate: "field" 0, "include_null" 1,
// "include_missing" 2, any other 3; of a filter: "id" 0, "enabled" 1, "predicate" 2, any other 3.
// The tools' predicate arguments use the same tables.
[[nodiscard]] json::DecodeResult<std::size_t> visit_predicate_kind_variant(std::string_view name);
[[nodiscard]] json::DecodeResult<std::size_t> visit_predicate_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] std::size_t visit_numeric_range_field(std::string_view name);
[[nodiscard]] std::size_t visit_numeric_range_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_missing_predicate_field(std::string_view name);
[[nodiscard]] std::size_t visit_filter_arg_field(std::string_view name);
[[nodiscard]] std::size_t visit_subset_filter_field_string(std::string name);

}  // namespace tarnel::server
