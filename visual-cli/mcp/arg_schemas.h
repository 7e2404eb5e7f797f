#pragma once
// The JSON Schemas (draft 2020-12) of the agent tools' argument types, as value trees: what an
// agent reads in the tool list to form its calls.
//
// Every argument schema is an object schema: "$defs" (the named sub-types its fields reach,
// arg_schema_types.h), "$schema" naming draft 2020-12, "properties" with a "description" and a
// "default" where the field has them, "required" (the keys the tool's reader requires, in
// declaration order; absent when none is) and "type" "object", keys in byte order at every level
// (arg_schema_run.h). A `SharedArgs<T>` schema has the two shared options "expected" and
// "request_id" merged in beside the record's own properties, each with "default" null and neither
// required; `reset_view` takes that shared-options schema alone. `render` and `export_view` merge
// the output-capture options into their own record instead, and `records` and `field_detail` take
// their record bare.
//
// Each argument type has its own construction; generation is deterministic and cannot fail.
// `arg_schema_generations()` counts, per thread, how many schemas this thread has generated, so
// that callers can show their caches hold.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/arg_schema_run.h"

namespace tarnel::server {

namespace json = engine::json;

// The 22 distinct argument types of the tool catalogue.
enum class ArgType : std::uint8_t {
  SharedCypher,
  Records,
  FieldDetail,
  SharedBrowseType,
  SharedLoadNodes,
  SharedLoadEntities,
  SharedExpand,
  SharedSlot,
  SharedHighlight,
  SharedFocus,
  SharedAppearance,
  SharedCalculate,
  SharedSubset,
  SharedCaption,
  SharedLayout,
  SharedOptionsOnly,
  Render,
  Export,
  SharedSavedQuery,
  SharedSaveView,
  SharedNamedView,
  SharedHistoryRestore,
};

inline constexpr std::size_t kArgTypeCount = 22;

// The name of the argument type, as it appears in messages ("SharedArgs<FocusArgs>").
[[nodiscard]] std::string_view arg_type_name(ArgType type);

// The schema of `SharedOptions` alone: the object schema with "expected" and "request_id".
[[nodiscard]] json::Value shared_args_schema();

// The generated schema of `type`: the root object with "$schema" (and "$defs" where used).
[[nodiscard]] json::Value generate_arg_schema(ArgType type);

// How many schemas this thread has generated so far.
[[nodiscard]] std::uint64_t arg_schema_generations();

}  // namespace tarnel::server
