#pragma once
// The revision an agent expects the shared view to have ("expected" of the tool arguments): the
// form and rules of `RevisionStamp` (request/revision_stamp_reader.h) under its own name, "struct
// ExpectedArg" and "struct ExpectedArg with 2 elements". The reader only reads it; the
// view-changing operation compares it.

#include <string>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"

namespace tarnel::server {

namespace json = engine::json;

struct ExpectedArg {
  std::string generation;
  std::string revision;

  friend bool operator==(const ExpectedArg&, const ExpectedArg&) = default;
};

[[nodiscard]] const json::Record<ExpectedArg>& expected_arg_record();

[[nodiscard]] json::DecodeResult<ExpectedArg> deserialize_expected_arg_from_content(
    const json::Content& content);

[[nodiscard]] json::DecodeResult<ExpectedArg> read_expected_arg(json::Source& source);

}  // namespace tarnel::server
