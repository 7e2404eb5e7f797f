#pragma once
// The "scope" of the agent tools `render` and `export_view`: "visible" or "loaded-induced", the
// core's `OutputScope` under the tools' name, read with the request side's table and rules
// (request/enum_reader.h): "unknown variant `x`, expected `visible` or `loaded-induced`".

#include <cstdint>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/output/output_scope.h"

namespace tarnel::server {

namespace json = engine::json;

using OutputScopeArg = visual::OutputScope;

[[nodiscard]] const json::Enum<OutputScopeArg>& output_scope_arg_names();

[[nodiscard]] json::DecodeResult<OutputScopeArg> deserialize_output_scope_arg_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<OutputScopeArg> visit_output_scope_variant_bytes(
    std::string_view bytes);

[[nodiscard]] json::DecodeResult<OutputScopeArg> read_output_scope_arg(json::Source& source);

}  // namespace tarnel::server
