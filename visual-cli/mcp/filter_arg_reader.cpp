/*
 * Decodes the subset tool's filter list and turns it into the viewer's subset request. One shared
 * set of readers, made from the viewer's own filter declarations, stands behind the argument
 * record, the content readers and the key and tag lookups. Control runs from the argument record
 * through read_filters to the decoded list, which mcp_subset_args_to_request then converts.
 */
#include "visual-cli/mcp/filter_arg_reader.h"

#include <utility>

#include "engine/base/json/decode.h"
#include "visual-cli/mcp/field_arg.h"
#include "visual-cli/mcp/filter_arg_value.h"
#include "visual-cli/mcp/scalar_arg.h"
#include "visual-cli/request/flat_group.h"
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

}  // namespace

const SubsetReaders<PredicateArg, FilterArg>& filter_arg_readers() {
  // The last three arguments plug in the tool's own readers for a field, a list of values and an
  // optional bound; the template supplies the rest of the filter and predicate form.
  static const auto readers = subset_readers<PredicateArg, FilterArg>(
      "PredicateArg", "FilterArg", read_field_arg, read_scalar_arg_list, read_optional_scalar_arg);
  return readers;
}

const json::Record<SubsetArgs>& subset_args_record() {
  // The lambda asks for filter_arg_readers() only when a source is decoded, so building this
  // record does not build the filter tables.
  static const auto record =
      json::Record<SubsetArgs>("SubsetArgs")
          .custom("predicates", json::Presence::Defaulted, &SubsetArgs::predicates,
                  [](json::Source& s) { return filter_arg_readers().read_filters(s); });
  return record;
}

json::DecodeResult<std::vector<FilterArg>> deserialize_filter_args_from_content(
    const json::Content& content) {
  return read_content(content,
                      [](json::Source& s) { return filter_arg_readers().read_filters(s); });
}

json::DecodeResult<PredicateArg> deserialize_predicate_arg_from_content(
    const json::Content& content) {
  return read_content(content,
                      [](json::Source& s) { return filter_arg_readers().read_predicate(s); });
}

json::DecodeResult<std::size_t> deserialize_predicate_arg_kind_from_content(
    const json::Content& content) {
  // Reads the tag alone and builds no predicate. The index is the name's position in the union's
  // own table, so it follows the order of the kinds there.
  return read_content(content, [](json::Source& s) {
    return read_variant_identifier(s, filter_arg_readers().tagged.names());
  });
}

json::DecodeResult<std::vector<ScalarArg>> deserialize_scalar_arg_list_from_content(
    const json::Content& content) {
  return read_content(content, read_scalar_arg_list);
}

std::size_t visit_category_field(std::string_view name) {
  return field_index(filter_arg_readers().category.core().names(), name);
}

std::size_t visit_category_field_bytes(std::string_view bytes) {
  return visit_category_field(bytes);
}

// Converts the filters in list order and keeps disabled ones, with their flag, instead of dropping
// them. An empty list gives an empty request.
std::expected<visual::SubsetRequest, McpError> mcp_subset_args_to_request(const SubsetArgs& args) {
  visual::SubsetRequest request;
  request.predicates.reserve(args.predicates.size());
  for (const FilterArg& filter : args.predicates) {
    request.predicates.push_back(subset_filter_from_arg(filter));
  }
  return request;
}

}  // namespace tarnel::server
