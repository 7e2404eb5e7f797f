/*
 * Builds a JSON Schema value tree for one agent tool argument type at a time, starting from the
 * same record description the tool's reader uses. A table indexed by the enum gives each type its
 * message name, the function that builds its record and a flag for adding the shared options. The
 * generator looks up the row, passes a fresh run through the builder so that named sub-types are
 * referenced through it, and then closes the run into a root document. Builders must therefore
 * finish before the document is assembled. The only state kept between calls is a per-thread count
 * of generations.
 */
#include "visual-cli/mcp/arg_schemas.h"

#include <array>
#include <utility>

#include "visual-cli/mcp/arg_schema_types.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/tool_args.h"

namespace tarnel::server {

namespace {

// Thread-local, so it needs no lock and starts at zero on each thread. A schema built on one
// thread leaves the count of another unchanged, so a before-and-after comparison must be made on
// the same thread.
thread_local std::uint64_t schema_generations_here = 0;

// Deduces the record type from the reader, so each builder names only its reader function. The
// schema starts from the reader's own core, while the builder supplies each field's value schema
// and notes.
template <class R>
RecordSchema tool_record_schema(const json::Record<R>& reader) {
  // If a reader function returns its record by value, that temporary lives only to the end of the
  // full expression. The builders keep the whole chain through `build()` in one return statement,
  // which covers that case; splitting the chain would need a named record.
  return RecordSchema(reader.core());
}

// A field that may be left out and reads null as absent: the kind or null, default null.
FieldNotes null_default_field(std::string_view description = {}) {
  // A JSON null here is a stated default, not a missing one: the property carries "default": null.
  // Fields noted through `described_field` state no default at all, even when their type also
  // accepts null.
  return {json::Value(nullptr), description};
}

// For lists where leaving the key out means the same as sending []. The item type is not made
// nullable by this, so a field that should also accept null has to wrap its own schema.
FieldNotes empty_list_default_field(std::string_view description = {}) {
  return {json::Value(json::Array{}), description};
}

// Gives a description with no default, for fields where omission has no value worth stating, or
// where the sentence itself tells what omission does.
FieldNotes described_field(std::string_view description) { return FieldNotes::text(description); }

json::Value nullable_string_schema() { return schema_nullable(schema_string()); }
json::Value nullable_uint32_schema() { return schema_nullable(schema_uint32()); }
// An object with free keys whose values may be of any JSON type, or null in place of the object.
// Both the Cypher query tool and `render` use it for their parameters, so a change here alters
// both schemas.
json::Value nullable_params_schema() { return schema_nullable(schema_map(schema_any_value())); }

// ---- The view-steering tools ----

json::Value construct_load_nodes_args(SchemaRun& run) {
  return tool_record_schema(load_nodes_args_record())
      .field("handles", schema_array(run.reference(handle_arg_schema())),
             empty_list_default_field())
      .build();
}

// Nodes are listed by handle and relationships by relation reference, two separate named types, so
// the items of one list don't describe those of the other.
json::Value construct_load_entities_args(SchemaRun& run) {
  // An absent "relationships" is the empty list too, though only "nodes" says so.
  return tool_record_schema(load_entities_args_record())
      .field("nodes", schema_array(run.reference(handle_arg_schema())), empty_list_default_field())
      .field("relationships", schema_array(run.reference(relation_arg_schema())))
      .build();
}

// The run is unnamed because no field refers to a named type, but the parameter has to stay: the
// table holds builders through one function pointer type.
json::Value construct_browse_type_args(SchemaRun&) {
  return tool_record_schema(browse_type_args_record())
      .field("node_type", schema_string(), {json::Value("")})
      .field("limit", nullable_uint32_schema(), null_default_field())
      .build();
}

// Here "limit" accepts null but states no default, since its text explains the clamping instead.
// The "limit" of the browse and records schemas states null outright, so the two forms are not
// interchangeable in the generated output.
json::Value construct_expand_args(SchemaRun& run) {
  return tool_record_schema(expand_args_record())
      .field("slot", schema_uint32(),
             described_field(
                 "The slot to expand out of. A type slot loads instances of that type; an\n"
                 "instance slot loads its neighbours. `view_state` lists the slots."))
      .field("relationship", nullable_string_schema(),
             described_field(
                 "Relationship type to walk. Omit to walk every type — the expensive case."))
      .field("direction", run.reference(direction_arg_schema()), {json::Value("both")})
      .field(
          "limit", nullable_uint32_schema(),
          described_field("Nodes wanted. Clamped to the server's ceiling; asking for more returns\n"
                          "the ceiling and says it truncated."))
      .build();
}

json::Value construct_slot_args(SchemaRun&) {
  return tool_record_schema(slot_args_record())
      .field("slot", schema_uint32(), described_field("The slot to act on."))
      .build();
}

// The default and the text work together: a call that leaves out "slots" is read as [], which the
// description says frames the whole view.
json::Value construct_focus_args(SchemaRun&) {
  return tool_record_schema(focus_args_record())
      .field("slots", schema_array(schema_uint32()),
             empty_list_default_field("Slots to frame. An empty list frames the whole view."))
      .build();
}

// The defaults combine. A call with no slots, no search and no concept reads as an empty list for
// "highlighted", which by the field's text clears that concept.
json::Value construct_highlight_args(SchemaRun& run) {
  return tool_record_schema(highlight_args_record())
      .field("slots", schema_array(schema_uint32()),
             empty_list_default_field(
                 "Slots to mark. An empty list with no `search` clears the concept."))
      .field("search", nullable_string_schema(),
             described_field(
                 "Instead of naming slots: run this server-side search and mark whichever\n"
                 "hits are already on screen. The count of hits that were NOT on screen is\n"
                 "reported back, because those are the ones you would have to load first."))
      .field(
          "node_type", nullable_string_schema(),
          described_field("Restrict `search` to one node type. Searching every type is the slow\n"
                          "path on a large graph."))
      .field("concept", run.reference(concept_arg_schema()), {json::Value("highlighted")})
      .build();
}

// The named types are wrapped around a reference, so nullability belongs to this field and not to
// the shared definition under "$defs". "presentation" is nullable once and states a null default,
// unlike the four channels, which state none.
json::Value construct_appearance_args(SchemaRun& run) {
  // The channels keep "not given" apart from null; made nullable twice they read as nullable once.
  return tool_record_schema(appearance_args_record())
      .field("color_by", schema_nullable(nullable_string_schema()),
             described_field(
                 "Omit/null clears this channel in legacy mode; presentation-only preserves "
                 "it."))
      .field("size_by", schema_nullable(nullable_string_schema()))
      .field("presentation", schema_nullable(run.reference(presentation_args_schema())),
             null_default_field())
      .field("color_field", schema_nullable(schema_nullable(run.reference(field_arg_schema()))),
             described_field(
                 "Canonical source or calculated field. Explicit null clears the channel."))
      .field("size_field", schema_nullable(schema_nullable(run.reference(field_arg_schema()))))
      .build();
}

json::Value construct_caption_args(SchemaRun&) {
  return tool_record_schema(caption_args_record())
      .field("caption_by", nullable_string_schema(), null_default_field())
      .build();
}

// "kernel" is not nullable here and defaults to "auto". `render` refers to the same value set for
// its "layout" but accepts null there, so a value added to the set shows up in both tools.
json::Value construct_layout_args(SchemaRun& run) {
  return tool_record_schema(layout_args_record())
      .field("kernel", run.reference(kernel_arg_schema()), {json::Value("auto")})
      .field("seed_slot", nullable_uint32_schema(),
             described_field(
                 "The slot a `radial` layout should be centred on. `view_state` lists the\n"
                 "slots. Ignored by every other kernel."))
      .build();
}

// The key is "predicates", yet its items refer to the filter type, not to the separate predicate
// type declared beside it.
json::Value construct_subset_args(SchemaRun& run) {
  return tool_record_schema(subset_args_record())
      .field("predicates", schema_array(run.reference(filter_arg_schema())),
             empty_list_default_field())
      .build();
}

// "kind" carries neither default nor text, so an agent has only the referenced value set to go by.
// "calculation_id" states null as its default, which the text ties to creating a new result.
json::Value construct_calculate_args(SchemaRun& run) {
  return tool_record_schema(calculate_args_record())
      .field("kind", run.reference(calculation_kind_arg_schema()))
      .field(
          "calculation_id", nullable_string_schema(),
          null_default_field("Omit to create a new frozen result; name a matching existing result "
                             "to recompute it explicitly."))
      .build();
}

// ---- The reading, output and storage tools ----

json::Value construct_cypher_args(SchemaRun&) {
  return tool_record_schema(cypher_args_record())
      .field("query", schema_string(),
             described_field(
                 "Read-only Cypher. Nodes and relationships in the result are mapped into\n"
                 "the shared view."))
      .field(
          "params", nullable_params_schema(),
          described_field("Values for the query's `$name` placeholders, as a JSON object. Never\n"
                          "string-interpolated into the query text."))
      .build();
}

// "fields" defaults to an empty list, while "field_refs" is nullable and defaults to null, so its
// schema keeps an absent list distinct from []. Paging starts at offset 0 unless told otherwise.
json::Value construct_records_args(SchemaRun& run) {
  return tool_record_schema(records_args_record())
      .field("handles", schema_array(run.reference(handle_arg_schema())),
             empty_list_default_field())
      .field("fields", schema_array(schema_string()), empty_list_default_field())
      .field("field_refs", schema_nullable(schema_array(run.reference(field_arg_schema()))),
             null_default_field())
      .field("offset", schema_uint32(), {json::Value::u64(0)})
      .field("limit", nullable_uint32_schema(), null_default_field())
      .build();
}

json::Value construct_field_detail_args(SchemaRun& run) {
  // An absent "path" is the empty path, which the schema leaves unsaid.
  return tool_record_schema(field_detail_args_record())
      .field("handle", run.reference(handle_arg_schema()))
      .field("field", schema_string())
      .field("path", schema_array(run.reference(field_path_arg_schema())))
      .field("offset", schema_uint32(), {json::Value::u64(0)})
      .field("limit", nullable_uint32_schema(), null_default_field())
      .build();
}

json::Value construct_render_args(SchemaRun& run) {
  // 2000 and 1250 are the renderer's; "width" and "height" carry no default of their own.
  return tool_record_schema(render_args_record())
      .merge(output_capture_args_schema(run))
      .field("seed", schema_uint32(), {json::Value::u64(0)})
      .field("target", run.reference(render_target_arg_schema()), {json::Value("live-view")})
      .field(
          "query", nullable_string_schema(),
          described_field("Cypher to draw. Required when `target` is `cypher`, ignored otherwise."))
      .field("params", nullable_params_schema(),
             described_field("Values for the query's `$name` placeholders."))
      .field("format", run.reference(format_arg_schema()), {json::Value("png")})
      .field("theme", run.reference(theme_arg_schema()), {json::Value("dark")})
      .field("width", nullable_uint32_schema(),
             described_field("Canvas width in pixels. Defaults to the app's own 2000."))
      .field("height", nullable_uint32_schema(),
             described_field("Canvas height in pixels. Defaults to 1250."))
      .field("layout", schema_nullable(run.reference(kernel_arg_schema())),
             described_field(
                 "Force one arrangement instead of letting the structure choose. Unset\n"
                 "reads the scene. `simulation` is not a rendering — there is no viewer's\n"
                 "GPU behind an image — and is refused."))
      .build();
}

// The capture options are merged after "format" here but before the first field in `render`.
// Property keys are written in byte order, so the place of the merge does not change where they
// appear.
json::Value construct_export_args(SchemaRun& run) {
  return tool_record_schema(export_args_record())
      .field("format", run.reference(export_format_arg_schema()), {json::Value("graphml")})
      .merge(output_capture_args_schema(run))
      .build();
}

json::Value construct_saved_query_args(SchemaRun&) {
  return tool_record_schema(saved_query_args_record())
      .field("name", schema_string(),
             described_field("The saved query's name, exactly as `list_saved_queries` reports it."))
      .build();
}

// "selected" and "focus" both default to null, so for "selected" leaving the key out is not
// described as the same as sending an empty list. "replace" defaults to false, so replacing has to
// be asked for.
json::Value construct_save_view_args(SchemaRun& run) {
  return tool_record_schema(save_view_args_record())
      .field("name", schema_string())
      .field("replace", schema_boolean(), {json::Value(false)})
      .field("selected", schema_nullable(schema_array(run.reference(view_reference_arg_schema()))),
             null_default_field())
      .field("focus", schema_nullable(run.reference(bookmark_focus_arg_schema())),
             null_default_field())
      .build();
}

// "storage" states no default, so the schema never suggests which storage a bare name belongs to.
json::Value construct_named_view_args(SchemaRun& run) {
  return tool_record_schema(named_view_args_record())
      .field("storage", run.reference(storage_arg_schema()))
      .field("name", schema_string())
      .build();
}

json::Value construct_history_restore_args(SchemaRun&) {
  return tool_record_schema(history_restore_args_record()).field("id", schema_string()).build();
}

// One argument type: its name in messages, the construction of its record (none: `SharedOptions`
// alone) and whether the shared options stand beside the record's keys.
struct ArgTypeSchema {
  std::string_view name;
  // Must add its references to the run it is given, because that same run later supplies "$defs".
  // Null selects the shared options alone.
  json::Value (*record)(SchemaRun& run);
  // Read only when `record` is set; for the `SharedOptions` row the null pointer decides first and
  // this flag has no effect.
  bool shared;
};

// Indexed by `ArgType`.
constexpr std::array<ArgTypeSchema, kArgTypeCount> kArgTypeSchemas{{
    {"SharedArgs<CypherArgs>", &construct_cypher_args, true},
    {"RecordsArgs", &construct_records_args, false},
    {"FieldDetailArgs", &construct_field_detail_args, false},
    {"SharedArgs<BrowseTypeArgs>", &construct_browse_type_args, true},
    {"SharedArgs<LoadNodesArgs>", &construct_load_nodes_args, true},
    {"SharedArgs<LoadEntitiesArgs>", &construct_load_entities_args, true},
    {"SharedArgs<ExpandArgs>", &construct_expand_args, true},
    {"SharedArgs<SlotArgs>", &construct_slot_args, true},
    {"SharedArgs<HighlightArgs>", &construct_highlight_args, true},
    {"SharedArgs<FocusArgs>", &construct_focus_args, true},
    {"SharedArgs<AppearanceArgs>", &construct_appearance_args, true},
    {"SharedArgs<CalculateArgs>", &construct_calculate_args, true},
    {"SharedArgs<SubsetArgs>", &construct_subset_args, true},
    {"SharedArgs<CaptionArgs>", &construct_caption_args, true},
    {"SharedArgs<LayoutArgs>", &construct_layout_args, true},
    {"SharedOptions", nullptr, true},
    {"RenderArgs", &construct_render_args, false},
    {"ExportArgs", &construct_export_args, false},
    {"SharedArgs<SavedQueryArgs>", &construct_saved_query_args, true},
    {"SharedArgs<SaveViewArgs>", &construct_save_view_args, true},
    {"SharedArgs<NamedViewArgs>", &construct_named_view_args, true},
    {"SharedArgs<HistoryRestoreArgs>", &construct_history_restore_args, true},
}};

// The enumerator's number is the row, so `SharedFocus`, number 9, finds "SharedArgs<FocusArgs>".
// Enum and table must change together: the compiler rejects too many rows, but too few leave
// trailing ones with an empty name and a null builder. The index is not checked, so `type` has to
// be one of the enumerators.
const ArgTypeSchema& arg_type_schema(ArgType type) {
  return kArgTypeSchemas[static_cast<std::size_t>(type)];
}

}  // namespace

std::string_view arg_type_name(ArgType type) { return arg_type_schema(type).name; }

// Goes through the general generator, so the result is a complete root document and the call adds
// one to this thread's count.
json::Value shared_args_schema() { return generate_arg_schema(ArgType::SharedOptionsOnly); }

// Three cases, tested in order. `SharedOptionsOnly` has no builder and gets the shared options
// alone; `SharedFocus` has its record built and the shared options merged in; `Render` has its
// record built and used as it is. The run is local, so references from one document cannot reach
// the next.
json::Value generate_arg_schema(ArgType type) {
  // Counted on entry for every call, with no cache consulted, so a caller that keeps its schemas
  // should see the count stand still on repeated use.
  ++schema_generations_here;
  const ArgTypeSchema& of = arg_type_schema(type);
  SchemaRun run;
  json::Value schema = of.record == nullptr ? shared_options_schema(run)
                       : of.shared          ? shared_args(run, of.record(run))
                                            : of.record(run);
  // Has to come last: the run knows which named types the document needs only after the record and
  // the shared options have been built with it.
  return arg_schema_document(run, std::move(schema));
}

std::uint64_t arg_schema_generations() { return schema_generations_here; }

}  // namespace tarnel::server
