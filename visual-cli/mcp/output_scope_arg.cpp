/*
 * Reads the tools' scope word with the request side's name table. The source, content and byte
 * readers all end at that one table, so they accept the same words.
 */
#include "visual-cli/mcp/output_scope_arg.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Enum<OutputScopeArg>& output_scope_arg_names() { return output_scope_names(); }

json::DecodeResult<OutputScopeArg> read_output_scope_arg(json::Source& source) {
  return read_enum_value(source, output_scope_arg_names());
}

json::DecodeResult<OutputScopeArg> deserialize_output_scope_arg_from_content(
    const json::Content& content) {
  // Runs the source reader over a value that is already parsed, instead of keeping a second set of
  // rules.
  return read_content(content, read_output_scope_arg);
}

json::DecodeResult<OutputScopeArg> visit_output_scope_variant_bytes(std::string_view bytes) {
  return visit_variant_bytes(output_scope_arg_names(), bytes);
}

}  // namespace tarnel::server
