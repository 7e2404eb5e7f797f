#pragma once
// Reading a `RevisionStamp` {generation, revision} from a request. Both fields are required JSON
// strings, kept as sent: the session compares them as exact text, so "012" is never normalised.
//
//   object   "generation" and "revision", each once ("duplicate field `generation`"); other keys
//            skipped with their values; after the last key "missing field `generation`" is
//            checked before "missing field `revision`"; a non-string value is
//            "invalid type: {found}, expected a string"
//   array    [generation, revision]; fewer: "invalid length {n}, expected struct RevisionStamp
//            with 2 elements"; more (buffered content): "invalid length {n}, expected 2 elements in
//            sequence"
//   other    "invalid type: {found}, expected struct RevisionStamp"

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::server {

namespace json = engine::json;

// The record of a stamp or a twin of it, `S` {generation, revision}, named `name`; the agent tools'
// `ExpectedArg` (mcp/expected_arg.h) is this record named "ExpectedArg".
template <class S>
[[nodiscard]] json::Record<S> revision_stamp_fields(std::string_view name) {
  return json::Record<S>(name)
      .required("generation", &S::generation)
      .required("revision", &S::revision);
}

[[nodiscard]] const json::Record<visual::RevisionStamp>& revision_stamp_record();

[[nodiscard]] json::DecodeResult<visual::RevisionStamp> deserialize_revision_stamp_from_content(
    const json::Content& content);

// The next value of `source` as a stamp.
[[nodiscard]] json::DecodeResult<visual::RevisionStamp> read_revision_stamp(json::Source& source);

}  // namespace tarnel::server
