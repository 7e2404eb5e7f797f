#pragma once
// The output-capture arguments of the agent tools `export_view` and `render`, read from the same
// object as the tool's own arguments:
//
//   "scope"             `OutputScopeArg`; absent or null: none (the legacy output)
//   "expected"          `ExpectedArg`; absent or null: none
//   "subset_revision"   string; absent or null: none
//   "preview_digest"    string; absent or null: none
//   "include_identity"  boolean; absent: false; null is "invalid type: null, expected a boolean"
//
// That an explicit scope needs "expected" and "subset_revision" is the tool's rule, checked after
// this reader.

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/mcp/expected_arg.h"
#include "visual-cli/mcp/output_scope_arg.h"

namespace tarnel::server {

namespace json = engine::json;

struct OutputCaptureArgs {
  std::optional<OutputScopeArg> scope;
  std::optional<ExpectedArg> expected;
  std::optional<std::string> subset_revision;
  std::optional<std::string> preview_digest;
  bool include_identity = false;

  friend bool operator==(const OutputCaptureArgs&, const OutputCaptureArgs&) = default;
};

[[nodiscard]] const json::Record<OutputCaptureArgs>& output_capture_args_record();

[[nodiscard]] json::DecodeResult<OutputCaptureArgs> deserialize_output_capture_args_from_flat(
    json::Content::Entries& collection);

// "scope" 0, "expected" 1, "subset_revision" 2, "preview_digest" 3, "include_identity" 4, any
// other key 5. The byte form gives the same index for the same bytes.
[[nodiscard]] std::size_t visit_output_capture_args_field(std::string_view key);
[[nodiscard]] std::size_t visit_output_capture_args_field_bytes(std::string_view bytes);

}  // namespace tarnel::server
