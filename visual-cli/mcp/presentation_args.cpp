/*
 * Reads the appearance settings with the viewer's field list under the tool's own record name,
 * adding the refusal of unknown keys.
 */
#include "visual-cli/mcp/presentation_args.h"

#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<PresentationArgs>& presentation_args_record() {
  // Built once, on first use; the reference handed out stays valid after that.
  static const auto record = presentation_settings_fields("PresentationArgs").deny_unknown_fields();
  return record;
}

json::DecodeResult<PresentationArgs> read_presentation_args(json::Source& source) {
  return presentation_args_record().decode(source);
}

json::DecodeResult<PresentationArgs> deserialize_presentation_args_from_content(
    const json::Content& content) {
  return read_content(content, read_presentation_args);
}

}  // namespace tarnel::server
