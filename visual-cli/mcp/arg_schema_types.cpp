/*
 * Declares the named argument types of the tools and constructs the schema of each. An accessor
 * returns a fixed NamedArgType, and SchemaRun calls its construct function when a document first
 * refers to it; nested types are reached through further run.reference calls, so one reference can
 * store several definitions. Enumerations come from the described tables or from their reader's
 * name list, while the records with a reader take their required keys from it. The output-capture
 * schema stands apart: it is returned directly and has no definition name of its own.
 */
#include "visual-cli/mcp/arg_schema_types.h"

#include <array>
#include <utility>

#include "visual-cli/mcp/expected_arg.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/handle_arg.h"
#include "visual-cli/mcp/output_capture_args.h"
#include "visual-cli/mcp/output_scope_arg.h"
#include "visual-cli/mcp/presentation_args.h"
#include "visual-cli/mcp/tool_arg_enums.h"

namespace tarnel::server {

namespace {

// ---- Value sets ----

// The values of each described set, in the order of its reader's names.
constexpr std::array<DescribedValue, 3> kDirectionValues{{
    {"out", "Follow edges pointing away from the seed."},
    {"in", "Follow edges pointing at the seed."},
    {"both",
     "Both, deduplicated by node. The default: a caller who has not said which\nway an edge runs "
     "wants the neighbourhood, not half of it."},
}};

// This text and the value texts go into the schema unchanged, line breaks included, so editing
// them changes what an agent reads.
constexpr std::string_view kDirectionText =
    "Which way an expansion walks. A local mirror of core's\n[`EdgeDirection`] so the JSON schema "
    "an agent reads is a plain enum rather\nthan whatever the wire-type generator and serialiser "
    "happen to agree on.";

// No type-level text goes with this set, so its schema has no "description" beside "oneOf".
constexpr std::array<DescribedValue, 2> kConceptValues{{
    {"highlighted", "Search and query hits. Several may stand out at once."},
    {"selected", "What the selection panel describes — one thing, with a ring around it."},
}};

// The tables are written by hand, so a value added to the reader needs an entry here as well. The
// array size has to match the entries: a size too large leaves an empty value at the end, which
// described_enumeration would list as an undescribed "".
constexpr std::array<DescribedValue, 6> kKernelValues{{
    {"auto",
     "Read the graph's structure and choose. The default: a neighbourhood\nbecomes hop rings, a "
     "community-structured graph becomes packed islands,\nanything shapeless falls back to a "
     "force pass."},
    {"radial", "Hop rings around one node. Pass `seed_slot` to say which."},
    {"islands",
     "Communities laid out separately and packed, so a group reads as a group.\nFalls back to "
     "`force` on a graph with no community structure, and says\nso in `kernel_chosen`."},
    {"force", "A seeded force layout, computed here and held still."},
    {"geo",
     "A geographic projection: every node with a lat/lon location or a WKT\ngeometry is drawn "
     "where it actually is, and anything without one goes\ninto a labelled tray rather than being "
     "hidden. Refused with a sentence\nwhen nothing in the view has a coordinate."},
    {"simulation",
     "Hand the arrangement back to the viewer's own GPU simulation, which is\nwhere every session "
     "starts. After this you can no longer know where\nanything is."},
}};

constexpr std::string_view kKernelText =
    "Which arrangement `set_layout` asks for. A local mirror of core's\n[`LayoutKernel`], for the "
    "reason [`DirectionArg`] is one: the schema an\nagent reads should be a plain enum with a "
    "sentence per variant.";

// All five values are described, so each becomes a "const" branch of its own, in this order.
constexpr std::array<DescribedValue, 5> kExportFormatValues{{
    {"graphml",
     "XML that Gephi, yEd and Cytoscape all open. The default — and the one\nwhose node names "
     "import as `n0`, `n1`, …; the answer says why."},
    {"gexf", "Gephi's own XML. Its node labels import as the titles."},
    {"csv", "`id,type,title`, one row per node."},
    {"csv-edges",
     "`source,target,type`, one row per edge — the other half of `csv`, and a\nseparate call "
     "because a zip would be a new dependency for two text\nfiles."},
    {"json", "D3's `{\"nodes\": [...], \"links\": [...]}`."},
}};

constexpr std::string_view kExportFormatText =
    "Which file `export_view` writes. A local mirror of core's [`ExportFormat`],\nfor the reason "
    "[`DirectionArg`] is one.";

constexpr std::array<DescribedValue, 2> kFormatValues{{
    {"png", "A PNG, embedded in the reply so you can look at it."},
    {"svg", "SVG source, returned as text. Bigger in tokens; scales without blurring."},
}};

// "light" has no text of its own.
constexpr std::array<DescribedValue, 2> kThemeValues{{
    {"dark",
     "The app's own dark palette. The default, because it is what the human\nis looking at."},
    {"light", ""},
}};

constexpr std::array<DescribedValue, 3> kRenderTargetValues{{
    {"live-view",
     "Legacy loaded content and schema context, including hidden nodes,\nre-laid out "
     "server-side. Explicit scope selects captured instance output."},
    {"meta", "The type-level meta-graph, drawn from scratch. Does not touch the live\nview."},
    {"cypher",
     "A Cypher result, drawn from scratch. Does not touch the live view; use\n`show_cypher` for "
     "that."},
}};

// The run is unnamed because an enumeration refers to no other type; the parameter is there to fit
// the `construct` pointer of NamedArgType.
json::Value construct_direction_arg(SchemaRun&) {
  return described_enumeration(kDirectionValues, kDirectionText);
}
json::Value construct_concept_arg(SchemaRun&) { return described_enumeration(kConceptValues); }
json::Value construct_kernel_arg(SchemaRun&) {
  return described_enumeration(kKernelValues, kKernelText);
}
json::Value construct_export_format_arg(SchemaRun&) {
  return described_enumeration(kExportFormatValues, kExportFormatText);
}
json::Value construct_format_arg(SchemaRun&) { return described_enumeration(kFormatValues); }
json::Value construct_theme_arg(SchemaRun&) { return described_enumeration(kThemeValues); }
json::Value construct_render_target_arg(SchemaRun&) {
  return described_enumeration(kRenderTargetValues);
}
// The next three sets are read from the reader's own names, so a name added there appears in the
// schema with no edit here. They carry no text per value.
json::Value construct_output_scope_arg(SchemaRun&) {
  return plain_enumeration(output_scope_arg_names().names());
}
json::Value construct_storage_arg(SchemaRun&) {
  return plain_enumeration(storage_arg_names().names());
}
json::Value construct_calculation_kind_arg(SchemaRun&) {
  return plain_enumeration(calculation_kind_arg_names().names());
}

// A scalar names its kind beside its value, as in {"type":"int64","value":"42"}. The int64 value
// is a string, which keeps its digits: a JSON client that stores numbers as doubles would turn
// 9007199254740993 into 9007199254740992. The point and duration objects are written in place and
// get no "$defs" entry.
json::Value construct_scalar_arg(SchemaRun&) {
  json::Value point = RecordSchema()
                          .required_field("lat", schema_double())
                          .required_field("lon", schema_double())
                          .build();
  // The parts do not share one kind: months and days are int32 numbers, while seconds is text. All
  // three keys are required, so a duration of days alone still has to state the other two.
  json::Value duration = RecordSchema()
                             .required_field("months", schema_int32())
                             .required_field("days", schema_int32())
                             .required_field("seconds", schema_string())
                             .build();
  return adjacently_tagged({{"unique-id", schema_string()},
                            {"int64", schema_string()},
                            {"float64", schema_double()},
                            {"string", schema_string()},
                            {"boolean", schema_boolean()},
                            {"date", schema_string()},
                            {"timestamp", schema_string()},
                            {"point", std::move(point)},
                            {"duration", std::move(duration)}});
}

// ---- Records and tagged unions ----

json::Value construct_handle_arg(SchemaRun&) {
  // No field here is marked required by hand; `field` asks the reader for each key. The string
  // passed must therefore be exactly the key the reader declares.
  return RecordSchema(handle_arg_record().core())
      .field("generation", schema_string())
      .field("node_id", schema_uint32())
      .build();
}

// Both halves of the stamp are text, so a client sends the revision as a quoted string, not as a
// number.
json::Value construct_expected_arg(SchemaRun&) {
  return RecordSchema(expected_arg_record().core())
      .field("generation", schema_string())
      .field("revision", schema_string())
      .build();
}

// The first reference to HandleArg stores its definition and the second finds it, so "source" and
// "target" carry the same "$ref".
json::Value construct_relation_arg(SchemaRun& run) {
  return RecordSchema(relation_arg_record().core())
      .field("generation", schema_string())
      .field("edge_id", schema_uint32())
      .field("source", run.reference(handle_arg_schema()))
      .field("target", run.reference(handle_arg_schema()))
      .build();
}

// Accepts {"kind":"type","name":"Person"} or {"kind":"node","handle":{...}}. "type" is a value of
// the tag here, not a key. These variant records have no reader behind them, so required_field
// states their required keys and they must be kept in step with the decoder by hand.
json::Value construct_view_reference_arg(SchemaRun& run) {
  return internally_tagged(
      {{"node",
        RecordSchema().required_field("handle", run.reference(handle_arg_schema())).build()},
       {"type", RecordSchema().required_field("name", schema_string()).build()}});
}

// A property needs only its name; a derived field needs both keys, as in
// {"kind":"derived","calculation_id":"c1","column":"score"}.
json::Value construct_field_arg(SchemaRun&) {
  return internally_tagged(
      {{"property", RecordSchema().required_field("name", schema_string()).build()},
       {"derived", RecordSchema()
                       .required_field("calculation_id", schema_string())
                       .required_field("column", schema_string())
                       .build()}});
}

// Tag and field may share a word, as in {"kind":"index","index":0}, because the tag sits under
// "kind". A variant must not have a field called "kind" itself, since internally_tagged puts the
// tag under that key.
json::Value construct_field_path_arg(SchemaRun&) {
  return internally_tagged(
      {{"index", RecordSchema().required_field("index", schema_uint32()).build()},
       {"key", RecordSchema().required_field("key", schema_string()).build()}});
}

// "fit" has no fields, so {"kind":"fit"} is complete. Referring to this type also stores
// ViewReferenceArg and, through it, HandleArg.
json::Value construct_bookmark_focus_arg(SchemaRun& run) {
  return internally_tagged(
      {{"fit", schema_null()},
       {"references",
        RecordSchema()
            .required_field("references", schema_array(run.reference(view_reference_arg_schema())))
            .build()}});
}

// The two flags every predicate on a field carries, after its own fields.
RecordSchema& with_null_and_missing_flags(RecordSchema& record) {
  // Both flags default to false. The helper changes the caller's builder in place and returns that
  // same builder, so calling it as a plain statement is enough.
  return record.field("include_null", schema_boolean(), {json::Value(false)})
      .field("include_missing", schema_boolean(), {json::Value(false)});
}

// Each variant with fields gets a named builder over its own reader, since
// with_null_and_missing_flags needs an lvalue to extend. The builders are emptied by the `build`
// calls at the end, where the tags are attached.
json::Value construct_predicate_arg(SchemaRun& run) {
  // RecordSchema keeps only the address of a reader's core, so the readers have to outlive the
  // builders below.
  const auto& readers = filter_arg_readers();
  RecordSchema type(readers.type.core());
  type.field("node_types", schema_array(schema_string()));
  RecordSchema category(readers.category.core());
  category.field("field", run.reference(field_arg_schema()))
      .field("values", schema_array(run.reference(scalar_arg_schema())));
  with_null_and_missing_flags(category);
  RecordSchema numeric_range(readers.numeric_range.core());
  // Either bound may be null. Since a bound is a "$ref", schema_nullable turns it into an "anyOf"
  // of the reference and {"type":"null"}.
  numeric_range.field("field", run.reference(field_arg_schema()))
      .field("min", schema_nullable(run.reference(scalar_arg_schema())))
      .field("max", schema_nullable(run.reference(scalar_arg_schema())));
  with_null_and_missing_flags(numeric_range);
  // Besides the field it tests, this predicate carries the same two flags as the category and
  // range predicates.
  RecordSchema missing(readers.missing.core());
  missing.field("field", run.reference(field_arg_schema()));
  with_null_and_missing_flags(missing);
  RecordSchema relation(readers.relation.core());
  relation.field("names", schema_array(schema_string()));
  // The tags are what a client writes under "kind", for example
  // {"kind":"relation","names":["KNOWS"]}. "hide-isolated" has no fields, so schema_null() stands
  // in and the branch requires the tag alone.
  return internally_tagged({{"type", type.build()},
                            {"category", category.build()},
                            {"numeric-range", numeric_range.build()},
                            {"missing", missing.build()},
                            {"relation", relation.build()},
                            {"hide-isolated", schema_null()}});
}

// The default of "enabled" is read from a fresh FilterArg, so the document follows the struct when
// its initial value changes. The predicate reference brings in PredicateArg with FieldArg and
// ScalarArg.
json::Value construct_filter_arg(SchemaRun& run) {
  return RecordSchema(filter_arg_readers().filter.core())
      .field("id", schema_string())
      .field("enabled", schema_boolean(), {json::Value(FilterArg{}.enabled)})
      .field("predicate", run.reference(predicate_arg_schema()))
      .build();
}

// The defaults come from a value-initialised PresentationArgs and are not repeated as literals
// here. Of the records in this file, this is the one that refuses unknown keys, so a misspelt
// option fails validation and is not silently passed over.
json::Value construct_presentation_args(SchemaRun&) {
  const PresentationArgs d{};
  return RecordSchema(presentation_args_record().core())
      .field("label_density", schema_float(), {json::Value::f32(d.label_density)})
      .field("prioritize_selected_labels", schema_boolean(),
             {json::Value(d.prioritize_selected_labels)})
      .field("prioritize_hovered_labels", schema_boolean(),
             {json::Value(d.prioritize_hovered_labels)})
      .field("edge_opacity", schema_float(), {json::Value::f32(d.edge_opacity)})
      .field("node_size_min", schema_float(), {json::Value::f32(d.node_size_min)})
      .field("node_size_max", schema_float(), {json::Value::f32(d.node_size_max)})
      .field("legend_visible", schema_boolean(), {json::Value(d.legend_visible)})
      .refuse_unknown_keys()
      .build();
}

}  // namespace

// The static object gives each type one address for the life of the program, and SchemaRun uses
// that address as the type's identity. Returning a new object on each call would make the run
// store the same type again under a numbered name.
#define TARNEL_NAMED_ARG_TYPE(fn, type_name, construct)        \
  const NamedArgType& fn() {                                   \
    static constexpr NamedArgType type{type_name, &construct}; \
    return type;                                               \
  }

// The quoted name becomes the "$defs" key and part of each "$ref", so renaming it changes the
// documents. Names should stay distinct: two types sharing one would still work, but the later one
// would appear with a 2 behind its name.
TARNEL_NAMED_ARG_TYPE(direction_arg_schema, "DirectionArg", construct_direction_arg)
TARNEL_NAMED_ARG_TYPE(concept_arg_schema, "ConceptArg", construct_concept_arg)
TARNEL_NAMED_ARG_TYPE(kernel_arg_schema, "KernelArg", construct_kernel_arg)
TARNEL_NAMED_ARG_TYPE(export_format_arg_schema, "ExportFormatArg", construct_export_format_arg)
TARNEL_NAMED_ARG_TYPE(format_arg_schema, "FormatArg", construct_format_arg)
TARNEL_NAMED_ARG_TYPE(theme_arg_schema, "ThemeArg", construct_theme_arg)
TARNEL_NAMED_ARG_TYPE(render_target_arg_schema, "RenderTargetArg", construct_render_target_arg)
TARNEL_NAMED_ARG_TYPE(output_scope_arg_schema, "OutputScopeArg", construct_output_scope_arg)
TARNEL_NAMED_ARG_TYPE(storage_arg_schema, "StorageArg", construct_storage_arg)
TARNEL_NAMED_ARG_TYPE(calculation_kind_arg_schema, "CalculationKindArg",
                      construct_calculation_kind_arg)
TARNEL_NAMED_ARG_TYPE(scalar_arg_schema, "ScalarArg", construct_scalar_arg)
TARNEL_NAMED_ARG_TYPE(handle_arg_schema, "HandleArg", construct_handle_arg)
TARNEL_NAMED_ARG_TYPE(expected_arg_schema, "ExpectedArg", construct_expected_arg)
TARNEL_NAMED_ARG_TYPE(relation_arg_schema, "RelationArg", construct_relation_arg)
TARNEL_NAMED_ARG_TYPE(view_reference_arg_schema, "ViewReferenceArg", construct_view_reference_arg)
TARNEL_NAMED_ARG_TYPE(field_arg_schema, "FieldArg", construct_field_arg)
TARNEL_NAMED_ARG_TYPE(field_path_arg_schema, "FieldPathArg", construct_field_path_arg)
TARNEL_NAMED_ARG_TYPE(bookmark_focus_arg_schema, "BookmarkFocusArg", construct_bookmark_focus_arg)
TARNEL_NAMED_ARG_TYPE(predicate_arg_schema, "PredicateArg", construct_predicate_arg)
TARNEL_NAMED_ARG_TYPE(filter_arg_schema, "FilterArg", construct_filter_arg)
TARNEL_NAMED_ARG_TYPE(presentation_args_schema, "PresentationArgs", construct_presentation_args)

#undef TARNEL_NAMED_ARG_TYPE

json::Value output_capture_args_schema(SchemaRun& run) {
  // Only read for its initial values, so the default of "include_identity" in the schema matches
  // the struct's.
  const OutputCaptureArgs d{};
  // Returned as a whole record, so the caller can merge its properties into another one; only
  // OutputScopeArg and ExpectedArg land in the run. `field` adds the notes after schema_nullable
  // has run, so they sit beside the "anyOf" and describe the option, not one of its branches.
  return RecordSchema(output_capture_args_record().core())
      .field("scope", schema_nullable(run.reference(output_scope_arg_schema())),
             {json::Value(nullptr),
              "Omit for legacy output. Explicit scope requires expected and subset_revision."})
      .field("expected", schema_nullable(run.reference(expected_arg_schema())),
             {json::Value(nullptr)})
      .field("subset_revision", schema_nullable(schema_string()), {json::Value(nullptr)})
      .field("preview_digest", schema_nullable(schema_string()),
             {json::Value(nullptr),
              "Omit for a preview; supply its exact digest to validate final output."})
      .field("include_identity", schema_boolean(),
             {json::Value(d.include_identity),
              "Export-local file ID to session source-handle mapping, capped at 2 MiB."})
      .build();
}

}  // namespace tarnel::server
