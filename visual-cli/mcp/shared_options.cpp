/*
 * Builds the field table of the shared options once, on first use, and runs it over entries a
 * caller has already gathered; `expected` is decoded by the reader passed in here.
 */
#include "visual-cli/mcp/shared_options.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/mutation_options_reader.h"

namespace tarnel::server {

const json::Record<SharedOptions>& shared_options_record() {
  static const auto record =
      mutation_options_fields<SharedOptions>("SharedOptions", read_expected_arg);
  return record;
}

json::DecodeResult<SharedOptions> deserialize_shared_options_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, shared_options_record());
}

}  // namespace tarnel::server
