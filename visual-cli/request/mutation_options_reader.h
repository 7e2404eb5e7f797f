#pragma once
// The `MutationOptions` group of a request object:
//
//   "expected"    a revision stamp (revision_stamp_reader.h); absent or null: no expectation
//   "request_id"  a string, any text; absent or null: none ("invalid type: {found}, expected a
//                 string" otherwise)
//
// Read from the entries a request's outer reader gathered (flat_group.h); a key given twice is
// "duplicate field `expected`" / "duplicate field `request_id`". The reset body is the group on its
// own: an object, or an array [expected, request_id] whose elements may be left off from the end
// ([] is {}); any other value is "invalid type: {found}, expected struct MutationOptions".

#include <optional>
#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/request/source_readers.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::server {

namespace json = engine::json;

// The group or a twin of it, `O` {expected, request_id}, named `name`, its stamp read by
// `read_stamp`; the agent tools' `SharedOptions` (mcp/shared_options.h) is this group named
// "SharedOptions" over `ExpectedArg`.
template <class O, class ReadStamp>
[[nodiscard]] json::Record<O> mutation_options_fields(std::string_view name, ReadStamp read_stamp) {
  return json::Record<O>(name)
      .custom("expected", json::Presence::Defaulted, &O::expected,
              [read_stamp](json::Source& s) { return read_optional(s, read_stamp); })
      .defaulted("request_id", &O::request_id);
}

[[nodiscard]] const json::Record<visual::MutationOptions>& mutation_options_record();

// Takes "expected" and "request_id" out of `collection` and reads them.
[[nodiscard]] json::DecodeResult<visual::MutationOptions> deserialize_mutation_options_from_flat(
    json::Content::Entries& collection);

// The reset body: one whole JSON text; every refusal carries its text position.
[[nodiscard]] json::DecodeResult<visual::MutationOptions> deserialize_mutation_options_from_json(
    std::string_view text);

// The next value of `source` as the expected stamp: null is none.
[[nodiscard]] json::DecodeResult<std::optional<visual::RevisionStamp>>
deserialize_revision_stamp_from_json(json::Source& source);

}  // namespace tarnel::server
