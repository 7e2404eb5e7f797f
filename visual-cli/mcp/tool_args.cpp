/*
 * Builds the records that map JSON keys to the members of each tool's argument struct, together
 * with the small readers those records plug in. Every record is a function-local static, made on
 * the first call and shared by reference afterwards. Some are filled by field templates that take
 * the struct, its name and sometimes element readers; the others list their keys here. Row order
 * matters, because the key identifier functions report positions in it.
 */
#include "visual-cli/mcp/tool_args.h"

#include <utility>

#include "engine/base/json/decode.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/view_groups_reader.h"

namespace tarnel::server {

namespace {

// Presence settles only what a missing key does; null is settled by the reader given in the same
// row. That is why "offset" and "color_by" can both be defaulted although one refuses null and the
// other records it.
constexpr auto kArgOptional = json::Presence::Optional;
constexpr auto kArgDefaulted = json::Presence::Defaulted;

// A JSON object of parameters (request_bodies.h); null is none.
json::DecodeResult<std::optional<json::Object>> read_tool_params(json::Source& source) {
  // `read_optional` deals with null before the object reader runs, so {"params": null} ends like a
  // missing key, while {"params": {}} is held as a present, empty object.
  return read_optional(source, read_params_object);
}

// A key given: null is held as a present none, apart from a key that never came.
template <class Read>
auto read_given_arg(Read read) {
  // `read` is captured by value because the returned closure is kept in a static record and
  // outlives this call.
  return [read](json::Source& source) -> json::DecodeResult<GivenArg<ReadValueType<Read>>> {
    auto value = read_optional(source, read);
    if (!value) return std::unexpected(std::move(value).error());
    // The explicit wrap fills the outer optional even when the inner one is empty. For "color_by",
    // null gives a present outer with an empty inner, "team" gives both present, and a missing key
    // never runs this reader, so the outer stays empty.
    return GivenArg<ReadValueType<Read>>(std::move(*value));
  };
}

// A u32 whose absence is kept apart from 0; null is refused.
json::DecodeResult<std::optional<std::uint32_t>> read_tool_given_u32(json::Source& source) {
  // Decodes the number directly instead of through `read_optional`, which would turn null into
  // none and make it look like a key that was not given.
  auto value = json::decode<std::uint32_t>(source);
  if (!value) return std::unexpected(std::move(value).error());
  return std::optional<std::uint32_t>(*value);
}

}  // namespace

// A missing "handles" leaves the vector empty and is no decode error, so code using the result has
// to cope with an empty list.
const json::Record<LoadNodesArgs>& load_nodes_args_record() {
  static const auto record =
      load_nodes_fields<LoadNodesArgs>("LoadNodesArgs", kArgDefaulted, read_handle_arg_list);
  return record;
}

const json::Record<LoadEntitiesArgs>& load_entities_args_record() {
  static const auto record = load_entities_fields<LoadEntitiesArgs>(
      "LoadEntitiesArgs", kArgDefaulted, read_handle_arg_list, read_relation_arg_list);
  return record;
}

// A missing "node_type" and a given "" both end as the empty string and cannot be told apart after
// reading; a missing "limit" stays distinct from 0.
const json::Record<BrowseTypeArgs>& browse_type_args_record() {
  static const auto record = json::Record<BrowseTypeArgs>("BrowseTypeArgs")
                                 .defaulted("node_type", &BrowseTypeArgs::node_type)
                                 .optional("limit", &BrowseTypeArgs::limit);
  return record;
}

const json::Record<ExpandArgs>& expand_args_record() {
  static const auto record = expand_fields<ExpandArgs>("ExpandArgs");
  return record;
}

const json::Record<SlotArgs>& slot_args_record() {
  static const auto record = slot_fields<SlotArgs>("SlotArgs");
  return record;
}

const json::Record<FocusArgs>& focus_args_record() {
  static const auto record = focus_fields<FocusArgs>("FocusArgs");
  return record;
}

// The member is `concept_kind` because `concept` is a C++ keyword; the key on the wire keeps the
// plain word.
const json::Record<HighlightArgs>& highlight_args_record() {
  static const auto record =
      json::Record<HighlightArgs>("HighlightArgs")
          .defaulted("slots", &HighlightArgs::slots)
          .optional("search", &HighlightArgs::search)
          .optional("node_type", &HighlightArgs::node_type)
          .custom("concept", kArgDefaulted, &HighlightArgs::concept_kind, read_concept_arg);
  return record;
}

// Searches the record's own key list, not a separate copy, so indices follow the rows: if "search"
// were removed above, "concept" would move from 3 to 2.
std::size_t visit_highlight_args_field(std::string_view name) {
  return field_index(highlight_args_record().core().names(), name);
}

const json::Record<LayoutArgs>& layout_args_record() {
  static const auto record = layout_fields<LayoutArgs>("LayoutArgs");
  return record;
}

const json::Record<CaptionArgs>& caption_args_record() {
  static const auto record = caption_fields<CaptionArgs>("CaptionArgs");
  return record;
}

// The four color and size keys are defaulted and read through `read_given_arg`, so leaving a key
// out differs from sending null. "presentation" uses a plain `read_optional`, which makes null and
// a missing key the same.
const json::Record<AppearanceArgs>& appearance_args_record() {
  static const auto record =
      json::Record<AppearanceArgs>("AppearanceArgs")
          .custom("color_by", kArgDefaulted, &AppearanceArgs::color_by,
                  read_given_arg(json::decode_string))
          .custom("size_by", kArgDefaulted, &AppearanceArgs::size_by,
                  read_given_arg(json::decode_string))
          .custom("presentation", kArgOptional, &AppearanceArgs::presentation,
                  [](json::Source& s) { return read_optional(s, read_presentation_args); })
          .custom("color_field", kArgDefaulted, &AppearanceArgs::color_field,
                  read_given_arg(read_field_arg))
          .custom("size_field", kArgDefaulted, &AppearanceArgs::size_field,
                  read_given_arg(read_field_arg));
  return record;
}

std::size_t visit_appearance_args_field(std::string_view bytes) {
  return field_index(appearance_args_record().core().names(), bytes);
}

// Names match byte for byte, so the text form can share the byte form's lookup.
std::size_t visit_appearance_args_field_str(std::string_view name) {
  return visit_appearance_args_field(name);
}

const json::Record<CalculateArgs>& calculate_args_record() {
  static const auto record = calculate_fields<CalculateArgs>("CalculateArgs");
  return record;
}

const json::Record<CypherArgs>& cypher_args_record() {
  static const auto record =
      json::Record<CypherArgs>("CypherArgs")
          .required("query", &CypherArgs::query)
          .custom("params", kArgOptional, &CypherArgs::params, read_tool_params);
  return record;
}

const json::Record<SavedQueryArgs>& saved_query_args_record() {
  static const auto record =
      json::Record<SavedQueryArgs>("SavedQueryArgs").required("name", &SavedQueryArgs::name);
  return record;
}

const json::Record<HistoryRestoreArgs>& history_restore_args_record() {
  static const auto record = json::Record<HistoryRestoreArgs>("HistoryRestoreArgs")
                                 .required("id", &HistoryRestoreArgs::id);
  return record;
}

const json::Record<SaveViewArgs>& save_view_args_record() {
  static const auto record =
      json::Record<SaveViewArgs>("SaveViewArgs")
          .required("name", &SaveViewArgs::name)
          .defaulted("replace", &SaveViewArgs::replace)
          .custom("selected", kArgOptional, &SaveViewArgs::selected,
                  [](json::Source& s) { return read_optional(s, read_view_reference_arg_list); })
          .custom("focus", kArgOptional, &SaveViewArgs::focus, [](json::Source& s) {
            // Two steps: the outer reader takes null as none, and only other values reach the
            // union's decoder. The inner lambda is needed because `decode` is a member of the
            // object `bookmark_focus_arg_union()` returns, not a free function.
            return read_optional(
                s, [](json::Source& one) { return bookmark_focus_arg_union().decode(one); });
          });
  return record;
}

std::size_t visit_save_view_args_field(std::string_view name) {
  return field_index(save_view_args_record().core().names(), name);
}

const json::Record<NamedViewArgs>& named_view_args_record() {
  static const auto record = named_view_fields<NamedViewArgs>("NamedViewArgs");
  return record;
}

// "offset" and "limit" are chained on after the template's keys. "offset" needs the custom reader
// so that {"offset": 0} is held as a present 0 while a missing key stays none.
const json::Record<RecordsArgs>& records_args_record() {
  static const auto record =
      records_fields<RecordsArgs>("RecordsArgs", kArgDefaulted, read_handle_arg_list,
                                  read_field_arg)
          .custom("offset", kArgDefaulted, &RecordsArgs::offset, read_tool_given_u32)
          .optional("limit", &RecordsArgs::limit);
  return record;
}

// The template takes a reader for the whole path, so the lambda turns the single-step reader into
// a list reader.
const json::Record<FieldDetailArgs>& field_detail_args_record() {
  static const auto record = field_detail_fields<FieldDetailArgs>(
      "FieldDetailArgs", read_handle_arg,
      [](json::Source& s) { return read_list(s, read_field_path_arg); });
  return record;
}

// `flatten` reads the capture keys from the same object as "format"; `capture` is only a member
// name and is not a key callers send.
const json::Record<ExportArgs>& export_args_record() {
  static const auto record =
      json::Record<ExportArgs>("ExportArgs")
          .custom("format", kArgDefaulted, &ExportArgs::format, read_export_format_arg)
          .flatten(&ExportArgs::capture, output_capture_args_record());
  return record;
}

// "layout" is wrapped in `read_optional` while the other enumerations are defaulted, because a
// missing layout must stay distinct from an explicit "auto". A missing "seed", in contrast,
// becomes 0 and looks the same as a given 0.
const json::Record<RenderArgs>& render_args_record() {
  static const auto record =
      json::Record<RenderArgs>("RenderArgs")
          .custom("target", kArgDefaulted, &RenderArgs::target, read_render_target_arg)
          .optional("query", &RenderArgs::query)
          .custom("params", kArgOptional, &RenderArgs::params, read_tool_params)
          .custom("format", kArgDefaulted, &RenderArgs::format, read_format_arg)
          .custom("theme", kArgDefaulted, &RenderArgs::theme, read_theme_arg)
          .optional("width", &RenderArgs::width)
          .optional("height", &RenderArgs::height)
          .defaulted("seed", &RenderArgs::seed)
          .custom("layout", kArgOptional, &RenderArgs::layout,
                  [](json::Source& s) { return read_optional(s, read_kernel_arg); })
          .flatten(&RenderArgs::capture, output_capture_args_record());
  return record;
}

}  // namespace tarnel::server
