/*
 * Reads the expected stamp and request id of a mutation through one shared record, either from
 * entries gathered by an outer reader or from a whole JSON text.
 */
#include "visual-cli/request/mutation_options_reader.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/revision_stamp_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<visual::MutationOptions>& mutation_options_record() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const auto record =
      mutation_options_fields<visual::MutationOptions>("MutationOptions", read_revision_stamp);
  return record;
}

json::DecodeResult<visual::MutationOptions> deserialize_mutation_options_from_flat(
    json::Content::Entries& collection) {
  // The two keys leave the collection even when decoding them then fails.
  return read_flat_group(collection, mutation_options_record());
}

json::DecodeResult<visual::MutationOptions> deserialize_mutation_options_from_json(
    std::string_view text) {
  return read_text(text, [](json::Source& s) { return mutation_options_record().decode(s); });
}

json::DecodeResult<std::optional<visual::RevisionStamp>> deserialize_revision_stamp_from_json(
    json::Source& source) {
  return read_optional(source, read_revision_stamp);
}

}  // namespace tarnel::server
