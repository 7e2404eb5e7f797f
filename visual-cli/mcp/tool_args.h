#pragma once
// The argument records of the agent tools. A tool's arguments arrive as one JSON object (a value
// tree: each key once, in ascending byte order); keys a record does not define are ignored,
// whatever their value, and keys match byte for byte.
//
// Most tools take `SharedArgs` of their record: the record's keys and the shared options
// ("expected", "request_id", shared_options.h) stand side by side in the one object. In the tables
// below "required" keys fail the call when missing ("missing field `slot`"); the null column says
// whether null is the same as an absent optional key (none) or a type error (refused).
//
//   record             key            type                          absent         null
//   LoadNodesArgs      handles        list of HandleArg             []             refused
//   LoadEntitiesArgs   nodes          list of HandleArg             []             refused
//                      relationships  list of RelationArg           []             refused
//   BrowseTypeArgs     node_type      string                        ""             refused
//                      limit          u32                           none           none
//   ExpandArgs         slot           u32                           required       refused
//                      relationship   string                        none           none
//                      direction      DirectionArg                  "both"         refused
//                      limit          u32                           none           none
//   SlotArgs           slot           u32                           required       refused
//   FocusArgs          slots          list of u32                   []             refused
//   HighlightArgs      slots          list of u32                   []             refused
//                      search         string                        none           none
//                      node_type      string                        none           none
//                      concept        ConceptArg                    "highlighted"  refused
//   LayoutArgs         kernel         KernelArg                     "auto"         refused
//                      seed_slot      u32                           none           none
//   SubsetArgs         predicates     list of FilterArg (filter_arg_reader.h)  []  refused
//   CaptionArgs        caption_by     string                        none           none
//   AppearanceArgs     color_by       string                        not given      given as null
//                      size_by        string                        not given      given as null
//                      presentation   PresentationArgs              none           none
//                      color_field    FieldArg                      not given      given as null
//                      size_field     FieldArg                      not given      given as null
//   CalculateArgs      kind           CalculationKindArg            required       refused
//                      calculation_id string                        none           none
//   CypherArgs         query          string                        required       refused
//                      params         JSON object                   none           none
//   SavedQueryArgs     name           string                        required       refused
//   HistoryRestoreArgs id             string                        required       refused
//   SaveViewArgs       name           string                        required       refused
//                      replace        boolean                       false          refused
//                      selected       list of ViewReferenceArg      none           none
//                      focus          BookmarkFocusArg              none           none
//   NamedViewArgs      storage        StorageArg                    required       refused
//                      name           string                        required       refused
//
// These tools' arguments are copied into buffered content before they are read, so that their
// enumerations also take {} under a name and their tags also take an index.
//
// `reset_view` (SharedOptions alone), `records`, `field_detail`, and the own keys of `export_view`
// and `render` are read from the value tree itself: enumerations take only null under a name,
// tags are names only, and a handle array longer than two is "invalid length 3, expected fewer
// elements in array". `export_view` and `render` gather their other keys for their output-capture
// arguments (output_capture_args.h).
//
//   RecordsArgs        handles        list of HandleArg             []             refused
//                      fields         list of strings               []             refused
//                      field_refs     list of FieldArg              none           none
//                      offset         u32                           not given      refused
//                      limit          u32                           none           none
//   FieldDetailArgs    handle         HandleArg                     required       refused
//                      field          string                        required       refused
//                      path           list of FieldPathArg          []             refused
//                      offset         u32                           0              refused
//                      limit          u32                           none           none
//   ExportArgs         format         ExportFormatArg               "graphml"      refused
//   RenderArgs         target         RenderTargetArg               "live-view"    refused
//                      query          string                        none           none
//                      params         JSON object                   none           none
//                      format         FormatArg                     "png"          refused
//                      theme          ThemeArg                      "dark"         refused
//                      width, height  u32                           none           none
//                      seed           u32                           0              refused
//                      layout         KernelArg                     none           none
//
// A missing width or height is the renderer's 2000 or 1250; a records tool without "offset"
// starts at row 0. Values: a u32 is a JSON integer from 0 to 4294967295 ("invalid value: integer
// `-1`, expected u32", "invalid type: floating point `3.0`, expected u32"); a string, boolean or
// list of another type is "invalid type: {found}, expected a string" ("a boolean", "a sequence");
// a JSON object field is "invalid type: {found}, expected a map"; enumerations as
// tool_arg_enums.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/field_arg.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/handle_arg.h"
#include "visual-cli/mcp/named_view_args.h"
#include "visual-cli/mcp/output_capture_args.h"
#include "visual-cli/mcp/presentation_args.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_arg_enums.h"
#include "visual-cli/mcp/view_reference_arg.h"

namespace tarnel::server {

namespace json = engine::json;

// A tool's record with the shared options read from the same object.
template <class T>
struct SharedArgs {
  T args;
  SharedOptions options;

  friend bool operator==(const SharedArgs&, const SharedArgs&) = default;
};

// A key that keeps three states apart: not given (outer none), given as null (inner none), given
// a value.
template <class T>
using GivenArg = std::optional<std::optional<T>>;

struct LoadNodesArgs {
  std::vector<HandleArg> handles;
  friend bool operator==(const LoadNodesArgs&, const LoadNodesArgs&) = default;
};

struct LoadEntitiesArgs {
  std::vector<HandleArg> nodes;
  std::vector<RelationArg> relationships;
  friend bool operator==(const LoadEntitiesArgs&, const LoadEntitiesArgs&) = default;
};

struct BrowseTypeArgs {
  std::string node_type;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const BrowseTypeArgs&, const BrowseTypeArgs&) = default;
};

struct ExpandArgs {
  std::uint32_t slot = 0;
  std::optional<std::string> relationship;
  DirectionArg direction = DirectionArg::Both;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const ExpandArgs&, const ExpandArgs&) = default;
};

struct SlotArgs {
  std::uint32_t slot = 0;
  friend bool operator==(const SlotArgs&, const SlotArgs&) = default;
};

struct FocusArgs {
  std::vector<std::uint32_t> slots;
  friend bool operator==(const FocusArgs&, const FocusArgs&) = default;
};

struct HighlightArgs {
  std::vector<std::uint32_t> slots;
  std::optional<std::string> search;
  std::optional<std::string> node_type;
  // "concept"
  ConceptArg concept_kind = ConceptArg::Highlighted;
  friend bool operator==(const HighlightArgs&, const HighlightArgs&) = default;
};

struct LayoutArgs {
  KernelArg kernel = KernelArg::Auto;
  std::optional<std::uint32_t> seed_slot;
  friend bool operator==(const LayoutArgs&, const LayoutArgs&) = default;
};

struct CaptionArgs {
  std::optional<std::string> caption_by;
  friend bool operator==(const CaptionArgs&, const CaptionArgs&) = default;
};

struct AppearanceArgs {
  GivenArg<std::string> color_by;
  GivenArg<std::string> size_by;
  std::optional<PresentationArgs> presentation;
  GivenArg<FieldArg> color_field;
  GivenArg<FieldArg> size_field;
  friend bool operator==(const AppearanceArgs&, const AppearanceArgs&) = default;
};

struct CalculateArgs {
  CalculationKindArg kind = CalculationKindArg::Degree;
  std::optional<std::string> calculation_id;
  friend bool operator==(const CalculateArgs&, const CalculateArgs&) = default;
};

struct CypherArgs {
  std::string query;
  // Parameter name to any JSON value.
  std::optional<json::Object> params;
  friend bool operator==(const CypherArgs&, const CypherArgs&) = default;
};

struct SavedQueryArgs {
  std::string name;
  friend bool operator==(const SavedQueryArgs&, const SavedQueryArgs&) = default;
};

struct HistoryRestoreArgs {
  std::string id;
  friend bool operator==(const HistoryRestoreArgs&, const HistoryRestoreArgs&) = default;
};

struct SaveViewArgs {
  std::string name;
  bool replace = false;
  std::optional<std::vector<ViewReferenceArg>> selected;
  std::optional<BookmarkFocusArg> focus;
  friend bool operator==(const SaveViewArgs&, const SaveViewArgs&) = default;
};

struct RecordsArgs {
  std::vector<HandleArg> handles;
  std::vector<std::string> fields;
  std::optional<std::vector<FieldArg>> field_refs;
  // Kept apart from 0 when not given; the tool starts at row 0.
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const RecordsArgs&, const RecordsArgs&) = default;
};

struct FieldDetailArgs {
  HandleArg handle;
  std::string field;
  std::vector<FieldPathArg> path;
  std::uint32_t offset = 0;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const FieldDetailArgs&, const FieldDetailArgs&) = default;
};

struct ExportArgs {
  ExportFormatArg format = ExportFormatArg::Graphml;
  OutputCaptureArgs capture;
  friend bool operator==(const ExportArgs&, const ExportArgs&) = default;
};

struct RenderArgs {
  RenderTargetArg target = RenderTargetArg::LiveView;
  std::optional<std::string> query;
  std::optional<json::Object> params;
  FormatArg format = FormatArg::Png;
  ThemeArg theme = ThemeArg::Dark;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::uint32_t seed = 0;
  std::optional<KernelArg> layout;
  OutputCaptureArgs capture;
  friend bool operator==(const RenderArgs&, const RenderArgs&) = default;
};

[[nodiscard]] const json::Record<LoadNodesArgs>& load_nodes_args_record();
[[nodiscard]] const json::Record<LoadEntitiesArgs>& load_entities_args_record();
[[nodiscard]] const json::Record<BrowseTypeArgs>& browse_type_args_record();
[[nodiscard]] const json::Record<ExpandArgs>& expand_args_record();
[[nodiscard]] const json::Record<SlotArgs>& slot_args_record();
[[nodiscard]] const json::Record<FocusArgs>& focus_args_record();
[[nodiscard]] const json::Record<HighlightArgs>& highlight_args_record();
[[nodiscard]] const json::Record<LayoutArgs>& layout_args_record();
[[nodiscard]] const json::Record<CaptionArgs>& caption_args_record();
[[nodiscard]] const json::Record<AppearanceArgs>& appearance_args_record();
[[nodiscard]] const json::Record<CalculateArgs>& calculate_args_record();
[[nodiscard]] const json::Record<CypherArgs>& cypher_args_record();
[[nodiscard]] const json::Record<SavedQueryArgs>& saved_query_args_record();
[[nodiscard]] const json::Record<HistoryRestoreArgs>& history_restore_args_record();
[[nodiscard]] const json::Record<SaveViewArgs>& save_view_args_record();
[[nodiscard]] const json::Record<NamedViewArgs>& named_view_args_record();
[[nodiscard]] const json::Record<RecordsArgs>& records_args_record();
[[nodiscard]] const json::Record<FieldDetailArgs>& field_detail_args_record();
[[nodiscard]] const json::Record<ExportArgs>& export_args_record();
[[nodiscard]] const json::Record<RenderArgs>& render_args_record();

// Key identifiers: the key's index in the record's key order, one past the last key for any other
// key; a key given as text and as bytes gives the same index.
// "slots" 0, "search" 1, "node_type" 2, "concept" 3, other 4.
[[nodiscard]] std::size_t visit_highlight_args_field(std::string_view name);
// "color_by" 0, "size_by" 1, "presentation" 2, "color_field" 3, "size_field" 4, other 5.
[[nodiscard]] std::size_t visit_appearance_args_field(std::string_view bytes);
[[nodiscard]] std::size_t visit_appearance_args_field_str(std::string_view name);
// "name" 0, "replace" 1, "selected" 2, "focus" 3, other 4.
[[nodiscard]] std::size_t visit_save_view_args_field(std::string_view name);

}  // namespace tarnel::server
