/*
 * Decodes revision stamps through one shared record, built on first use, whether the stamp is the
 * next value of a source or a buffered value of its own.
 */
#include "visual-cli/request/revision_stamp_reader.h"

#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<visual::RevisionStamp>& revision_stamp_record() {
  static const auto record = revision_stamp_fields<visual::RevisionStamp>("RevisionStamp");
  return record;
}

json::DecodeResult<visual::RevisionStamp> deserialize_revision_stamp_from_content(
    const json::Content& content) {
  // `read_content` wraps the value in a source, so the field rules stay in one place.
  return read_content(content, read_revision_stamp);
}

json::DecodeResult<visual::RevisionStamp> read_revision_stamp(json::Source& source) {
  return revision_stamp_record().decode(source);
}

}  // namespace tarnel::server
