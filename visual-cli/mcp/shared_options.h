#pragma once
// The options every agent tool that may change the shared view takes beside its own arguments, in
// the same object:
//
//   "expected"    an `ExpectedArg`; absent or null: no expectation
//   "request_id"  a string; absent or null: none
//
// Read from the entries the tool's argument reader gathered (request/flat_group.h), after the
// tool's own keys.

#include <optional>
#include <string>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/mcp/expected_arg.h"

namespace tarnel::server {

namespace json = engine::json;

struct SharedOptions {
  std::optional<ExpectedArg> expected;
  std::optional<std::string> request_id;

  friend bool operator==(const SharedOptions&, const SharedOptions&) = default;
};

[[nodiscard]] const json::Record<SharedOptions>& shared_options_record();

// Takes "expected" and "request_id" out of `collection` and reads them.
[[nodiscard]] json::DecodeResult<SharedOptions> deserialize_shared_options_from_flat(
    json::Content::Entries& collection);

}  // namespace tarnel::server
