#include "visual-cli/mcp/expected_arg.h"

#include "engine/base/json/content_source.h"

namespace tarnel::server {

const json::Record<ExpectedArg>& expected_arg_record() {
  static const auto record = json::Record<ExpectedArg>("ExpectedArg")
                                 .required("generation", &ExpectedArg::generation)
                                 .required("revision", &ExpectedArg::revision);
  return record;
}

json::DecodeResult<ExpectedArg> read_expected_arg(json::Source& source) {
  return expected_arg_record().decode(source);
}

json::DecodeResult<ExpectedArg> deserialize_expected_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_expected_arg(source);
}

}  // namespace tarnel::server
