#pragma once
// Reading the `set_subset` tool's arguments (filter_arg.h): `SubsetArgs` holds "predicates", a
// list of `FilterArg` (absent: the empty list, which clears the filters; null and other values
// "invalid type: {found}, expected a sequence").
//
// A `FilterArg` and its `PredicateArg` are read exactly as `SubsetFilter` and `SubsetPredicate`
// are (request/subset_filter_reader.h): the same keys, tag "kind", six kinds in the same order,
// defaults and array forms, under their own names in the texts ("struct FilterArg with 3
// elements", "internally tagged enum PredicateArg", "struct variant PredicateArg::NumericRange
// with 5 elements"). They differ where a predicate holds a field or a value: "field" is a
// `FieldArg`, which skips keys it does not define, and category values and numeric bounds are
// `ScalarArg`s, so null, list and map values are refused ("unknown variant `list`, expected one
// of `unique-id`, ...") and a plain number is "invalid type: integer `18`, expected adjacently
// tagged enum ScalarArg".
//
// Both are read by the declarations of subset_filter_reader.h under their own names; the tool
// hands the decoded list on as the viewer's subset request (filter_arg_value.h turns each argument
// into its viewer record), so that the tool and the browser's subset request apply exactly the
// same filters.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/tagged_union.h"
#include "visual-cli/mcp/filter_arg.h"
#include "visual-cli/mcp/tool_error.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

namespace json = engine::json;

struct SubsetArgs {
  std::vector<FilterArg> predicates;

  friend bool operator==(const SubsetArgs&, const SubsetArgs&) = default;
};

[[nodiscard]] const SubsetReaders<PredicateArg, FilterArg>& filter_arg_readers();
[[nodiscard]] const json::Record<SubsetArgs>& subset_args_record();

[[nodiscard]] json::DecodeResult<std::vector<FilterArg>> deserialize_filter_args_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<PredicateArg> deserialize_predicate_arg_from_content(
    const json::Content& content);
// The tag of a predicate: a kind's name, or its index 0 to 5 ("invalid value: integer `6`,
// expected variant index 0 <= i < 6"); anything else "invalid type: {found}, expected variant
// identifier".
[[nodiscard]] json::DecodeResult<std::size_t> deserialize_predicate_arg_kind_from_content(
    const json::Content& content);
// A JSON array of scalars, in order; the first failing element ends the read.
[[nodiscard]] json::DecodeResult<std::vector<ScalarArg>> deserialize_scalar_arg_list_from_content(
    const json::Content& content);

// The keys of a category predicate: "field" 0, "values" 1, "include_null" 2, "include_missing" 3,
// any other 4 (skipped). The other variants' keys use the tables of subset_filter_reader.h.
[[nodiscard]] std::size_t visit_category_field(std::string_view name);
[[nodiscard]] std::size_t visit_category_field_bytes(std::string_view bytes);

// The decoded list as the viewer's subset request, each filter turned into its viewer record.
// Decoded arguments always make one; the result type is the tools' common one.
[[nodiscard]] std::expected<visual::SubsetRequest, McpError> mcp_subset_args_to_request(
    const SubsetArgs& args);

}  // namespace tarnel::server
