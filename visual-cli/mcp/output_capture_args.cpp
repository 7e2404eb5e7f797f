/*
 * Reads the capture arguments out of a tool's flat argument object through one shared record. The
 * same record's names number the keys for the field visitors, so decoding and numbering draw on
 * one declaration.
 */
#include "visual-cli/mcp/output_capture_args.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<OutputCaptureArgs>& output_capture_args_record() {
  // Built on the first call and kept, so the returned reference stays valid. The fields stand in
  // the order of the documented indexes: keep "scope" first and "include_identity" last.
  static const auto record =
      json::Record<OutputCaptureArgs>("OutputCaptureArgs")
          .custom("scope", json::Presence::Optional, &OutputCaptureArgs::scope,
                  [](json::Source& s) { return read_optional(s, read_output_scope_arg); })
          .custom("expected", json::Presence::Optional, &OutputCaptureArgs::expected,
                  [](json::Source& s) { return read_optional(s, read_expected_arg); })
          .optional("subset_revision", &OutputCaptureArgs::subset_revision)
          .optional("preview_digest", &OutputCaptureArgs::preview_digest)
          .defaulted("include_identity", &OutputCaptureArgs::include_identity);
  return record;
}

json::DecodeResult<OutputCaptureArgs> deserialize_output_capture_args_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, output_capture_args_record());
}

std::size_t visit_output_capture_args_field(std::string_view key) {
  return field_index(output_capture_args_record().core().names(), key);
}

std::size_t visit_output_capture_args_field_bytes(std::string_view bytes) {
  // Forwards to the text form, which keeps the two numberings identical.
  return visit_output_capture_args_field(bytes);
}

}  // namespace tarnel::server
