/*
 * Describes the capture keys of an output body as one static record and reads them from a flat
 * list of entries. The key index function takes its names from that same record, so decoding and
 * indexing cannot drift apart.
 */
#include "visual-cli/request/capture_output_reader.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/revision_stamp_reader.h"

namespace tarnel::server {

const json::Record<visual::CaptureOutputRequest>& capture_output_request_record() {
  using visual::CaptureOutputRequest;
  // Declaration order matters: it sets the order in which missing keys are reported and the index
  // of each key.
  static const auto record =
      json::Record<CaptureOutputRequest>("CaptureOutputRequest")
          .custom("scope", json::Presence::Required, &CaptureOutputRequest::scope,
                  read_output_scope)
          .custom("expected", json::Presence::Required, &CaptureOutputRequest::expected,
                  read_revision_stamp)
          .required("subset_revision", &CaptureOutputRequest::subset_revision);
  return record;
}

json::DecodeResult<visual::CaptureOutputRequest> deserialize_capture_output_request_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, capture_output_request_record());
}

std::size_t visit_capture_output_request_field(std::string_view key) {
  return field_index(capture_output_request_record().core().names(), key);
}

}  // namespace tarnel::server
