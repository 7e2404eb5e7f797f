#include "visual-cli/mcp/shared_options.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<SharedOptions>& shared_options_record() {
  static const auto record =
      json::Record<SharedOptions>("SharedOptions")
          .custom("expected", json::Presence::Optional, &SharedOptions::expected,
                  [](json::Source& s) { return read_optional(s, read_expected_arg); })
          .optional("request_id", &SharedOptions::request_id);
  return record;
}

json::DecodeResult<SharedOptions> deserialize_shared_options_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, shared_options_record());
}

}  // namespace tarnel::server
