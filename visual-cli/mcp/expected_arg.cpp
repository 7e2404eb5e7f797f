/*
 * Decodes the revision stamp that a tool call expects: one record declaration, built on first use
 * and then shared, serves both the direct source reader and the reader of buffered content.
 */
#include "visual-cli/mcp/expected_arg.h"

#include "visual-cli/request/revision_stamp_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<ExpectedArg>& expected_arg_record() {
  static const auto record = revision_stamp_fields<ExpectedArg>("ExpectedArg");
  return record;
}

json::DecodeResult<ExpectedArg> read_expected_arg(json::Source& source) {
  return expected_arg_record().decode(source);
}

json::DecodeResult<ExpectedArg> deserialize_expected_arg_from_content(
    const json::Content& content) {
  return read_content(content, read_expected_arg);
}

}  // namespace tarnel::server
