#pragma once
// The output-capture keys of the export and render bodies (`CaptureOutputRequest`), all required
// and none nullable:
//
//   "scope"            "visible" or "loaded-induced" (enum_reader.h)
//   "expected"         a revision stamp ("invalid type: null, expected struct RevisionStamp")
//   "subset_revision"  a string
//
// Missing keys are reported in that order: "missing field `scope`", then `expected`, then
// `subset_revision`.

#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/output/capture_output_request.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::Record<visual::CaptureOutputRequest>& capture_output_request_record();

[[nodiscard]] json::DecodeResult<visual::CaptureOutputRequest>
deserialize_capture_output_request_from_flat(json::Content::Entries& collection);

// "scope" 0, "expected" 1, "subset_revision" 2, any other key 3.
[[nodiscard]] std::size_t visit_capture_output_request_field(std::string_view key);

}  // namespace tarnel::server
