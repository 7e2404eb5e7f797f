#include "visual-cli/mcp/presentation_args.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<PresentationArgs>& presentation_args_record() {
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

std::size_t visit_presentation_args_field(std::string_view name) {
  return field_index(presentation_args_record().core().names(), name);
}

std::size_t visit_presentation_args_field_bytes(std::string_view bytes) {
  return visit_presentation_args_field(bytes);
}

}  // namespace tarnel::server
