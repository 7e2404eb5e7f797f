/*
 * Turns the enum names of a request into values through one table per enum. The readers differ in
 * where the name comes from: buffered content goes through `request_enum_from_content`, a value
 * tree through `enum_from_tree`, a bare name through `visit_variant_bytes`, and the next value of
 * a running source through `read_enum_value`. Since the readers of one enum share its table, a
 * name added there reaches all of them at once.
 */
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"

#include "visual-cli/request/enum_reader.h"

namespace tarnel::server {

const json::Enum<visual::EdgeDirection>& edge_direction_names() {
  using visual::EdgeDirection;
  // A function-local static is built once, on the first call, even if several threads make that
  // call together. The returned reference stays good for the rest of the run, so readers can
  // capture it without copying the table.
  static const json::Enum<EdgeDirection> table(
      {{"out", EdgeDirection::Out}, {"in", EdgeDirection::In}, {"both", EdgeDirection::Both}});
  return table;
}

const json::Enum<visual::HighlightConcept>& highlight_concept_names() {
  using visual::HighlightConcept;
  static const json::Enum<HighlightConcept> table(
      {{"highlighted", HighlightConcept::Highlighted}, {"selected", HighlightConcept::Selected}});
  return table;
}

const json::Enum<visual::LayoutKernel>& layout_kernel_names() {
  using visual::LayoutKernel;
  static const json::Enum<LayoutKernel> table = [] {
    // The text comes from the model, so a kernel renamed there is renamed for requests too.
    // Membership is still written by hand: a kernel left out of the list below has no entry, and
    // nothing at compile time points it out.
    auto named = [](LayoutKernel k) { return std::pair{visual::layout_kernel_name(k), k}; };
    return json::Enum<LayoutKernel>({named(LayoutKernel::Auto), named(LayoutKernel::Radial),
                                     named(LayoutKernel::Islands), named(LayoutKernel::Force),
                                     named(LayoutKernel::Geo), named(LayoutKernel::Simulation)});
  }();
  return table;
}

const json::Enum<visual::CalculationKind>& calculation_kind_names() {
  using visual::CalculationKind;
  static const json::Enum<CalculationKind> table(
      {{"degree", CalculationKind::Degree}, {"weak-components", CalculationKind::WeakComponents}});
  return table;
}

const json::Enum<visual::SearchMode>& search_mode_names() {
  using visual::SearchMode;
  static const json::Enum<SearchMode> table(
      {{"contains", SearchMode::Contains}, {"starts-with", SearchMode::StartsWith}});
  return table;
}

const json::Enum<visual::SavedViewStorage>& view_storage_names() {
  using visual::SavedViewStorage;
  static const json::Enum<SavedViewStorage> table = [] {
    // Same scheme as the layout kernels: text from the model, membership from the list below.
    auto named = [](SavedViewStorage s) {
      return std::pair{visual::saved_view_storage_name(s), s};
    };
    return json::Enum<SavedViewStorage>(
        {named(SavedViewStorage::Durable), named(SavedViewStorage::Session)});
  }();
  return table;
}

const json::Enum<visual::OutputScope>& output_scope_names() {
  using visual::OutputScope;
  static const json::Enum<OutputScope> table(
      {{"visible", OutputScope::Visible}, {"loaded-induced", OutputScope::LoadedInduced}});
  return table;
}

namespace {

// `E` ties the table to the result, so one enum's names cannot be paired with another's values.
// Holding the table by reference is enough, as `read_content` runs the lambda before it returns.
template <class E>
json::DecodeResult<E> request_enum_from_content(const json::Content& content,
                                                const json::Enum<E>& table) {
  return read_content(content, [&table](json::Source& s) { return read_enum_value(s, table); });
}

}  // namespace

json::DecodeResult<visual::EdgeDirection> deserialize_direction_from_content(
    const json::Content& content) {
  return request_enum_from_content(content, edge_direction_names());
}
json::DecodeResult<visual::HighlightConcept> deserialize_highlight_concept_from_content(
    const json::Content& content) {
  return request_enum_from_content(content, highlight_concept_names());
}
json::DecodeResult<visual::LayoutKernel> deserialize_layout_kernel_from_content(
    const json::Content& content) {
  return request_enum_from_content(content, layout_kernel_names());
}
json::DecodeResult<visual::CalculationKind> deserialize_calculation_kind_from_content(
    const json::Content& content) {
  return request_enum_from_content(content, calculation_kind_names());
}
json::DecodeResult<visual::SearchMode> deserialize_search_mode_from_content(
    const json::Content& content) {
  return request_enum_from_content(content, search_mode_names());
}

json::DecodeResult<visual::CalculationKind> deserialize_calculation_kind_from_value(
    const json::Value& value) {
  // Does not use `request_enum_from_content`, which reads under the buffered-content rules; a
  // value tree has its own.
  return enum_from_tree(value, calculation_kind_names());
}

json::DecodeResult<visual::LayoutKernel> visit_layout_kernel_variant(std::string_view name) {
  // Makes the same call as the `_bytes` form below, so a name gives the same result through
  // either.
  return visit_variant_bytes(layout_kernel_names(), name);
}
json::DecodeResult<visual::EdgeDirection> visit_direction_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(edge_direction_names(), bytes);
}
json::DecodeResult<visual::HighlightConcept> visit_concept_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(highlight_concept_names(), bytes);
}
json::DecodeResult<visual::LayoutKernel> visit_layout_kernel_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(layout_kernel_names(), bytes);
}
json::DecodeResult<visual::CalculationKind> visit_calculation_kind_variant_bytes(
    std::string_view bytes) {
  return visit_variant_bytes(calculation_kind_names(), bytes);
}
json::DecodeResult<visual::SearchMode> visit_search_mode_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(search_mode_names(), bytes);
}
json::DecodeResult<visual::SavedViewStorage> visit_storage_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(view_storage_names(), bytes);
}

json::DecodeResult<visual::SavedViewStorage> read_view_storage(json::Source& source) {
  // Reads from the caller's own source instead of wrapping a buffered value, so an enclosing
  // record can use it for one of its fields.
  return read_enum_value(source, view_storage_names());
}
json::DecodeResult<visual::OutputScope> read_output_scope(json::Source& source) {
  return read_enum_value(source, output_scope_names());
}

}  // namespace tarnel::server
