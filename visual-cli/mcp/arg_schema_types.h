#pragma once
// The schemas of the named sub-types of the agent tools' arguments: the value sets and the typed
// scalar, and the small records and tagged unions (handles, the expected revision, view
// references, field references and paths, predicates and filters, the bookmark focus, the
// presentation settings). Each is a `NamedArgType` (arg_schema_run.h): a field of the type is a
// reference, and the type's schema is stored once under "$defs" of each document that uses it.
//
// Most value sets carry one sentence per value, since an agent chooses among them by reading
// those sentences; their values are the names their readers match (tool_arg_enums.h). The
// output-capture options of `render` and `export_view` are not a named type: their record schema
// is merged into the tool's own.

#include "visual-cli/mcp/arg_schema_run.h"

namespace tarnel::server {

// Value sets and the typed scalar.
[[nodiscard]] const NamedArgType& direction_arg_schema();
[[nodiscard]] const NamedArgType& concept_arg_schema();
[[nodiscard]] const NamedArgType& kernel_arg_schema();
[[nodiscard]] const NamedArgType& export_format_arg_schema();
[[nodiscard]] const NamedArgType& format_arg_schema();
[[nodiscard]] const NamedArgType& theme_arg_schema();
[[nodiscard]] const NamedArgType& render_target_arg_schema();
[[nodiscard]] const NamedArgType& output_scope_arg_schema();
[[nodiscard]] const NamedArgType& storage_arg_schema();
[[nodiscard]] const NamedArgType& calculation_kind_arg_schema();
[[nodiscard]] const NamedArgType& scalar_arg_schema();

// Records and tagged unions.
[[nodiscard]] const NamedArgType& handle_arg_schema();
[[nodiscard]] const NamedArgType& expected_arg_schema();
[[nodiscard]] const NamedArgType& relation_arg_schema();
[[nodiscard]] const NamedArgType& view_reference_arg_schema();
[[nodiscard]] const NamedArgType& field_arg_schema();
[[nodiscard]] const NamedArgType& field_path_arg_schema();
[[nodiscard]] const NamedArgType& bookmark_focus_arg_schema();
[[nodiscard]] const NamedArgType& predicate_arg_schema();
[[nodiscard]] const NamedArgType& filter_arg_schema();
[[nodiscard]] const NamedArgType& presentation_args_schema();

// The record schema of `OutputCaptureArgs`, for merging into `RenderArgs` and `ExportArgs`.
[[nodiscard]] json::Value output_capture_args_schema(SchemaRun& run);

}  // namespace tarnel::server
