#pragma once
// The JSON Schemas (draft 2020-12) of the agent tools' argument types, as value trees.
//
// Every argument schema is an object schema: "type" "object", the type's own "properties" (and its
// "required" members), "$schema" naming draft 2020-12, and, where a member refers to a shared
// sub-schema, that sub-schema once under "$defs". A `SharedArgs<T>` schema has the two shared
// options "expected" and "request_id" merged in after the type's own properties, each with
// "default" null and neither required; `reset_view` takes that shared-options schema alone.
//
// Generation is deterministic and cannot fail. `arg_schema_generations()` counts, per thread, how
// many schemas this thread has generated, so that callers can show their caches hold.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/json/value_tree.h"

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

inline constexpr std::string_view kJsonSchemaDraft = "https://json-schema.org/draft/2020-12/schema";

// The name of the argument type, as it appears in messages ("SharedArgs<FocusArgs>").
[[nodiscard]] std::string_view arg_type_name(ArgType type);

// The schema of `SharedOptions` alone: the object schema with "expected" and "request_id".
[[nodiscard]] json::Value shared_args_schema();

// The generated schema of `type`: the root object with "$schema" (and "$defs" where used).
[[nodiscard]] json::Value generate_arg_schema(ArgType type);

// How many schemas this thread has generated so far.
[[nodiscard]] std::uint64_t arg_schema_generations();

}  // namespace tarnel::server
