#include "visual-cli/request/revision_stamp_reader.h"

#include "engine/base/json/content_source.h"

namespace tarnel::server {

const json::Record<visual::RevisionStamp>& revision_stamp_record() {
  using visual::RevisionStamp;
  static const auto record = json::Record<RevisionStamp>("RevisionStamp")
                                 .required("generation", &RevisionStamp::generation)
                                 .required("revision", &RevisionStamp::revision);
  return record;
}

json::DecodeResult<visual::RevisionStamp> deserialize_revision_stamp_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return revision_stamp_record().decode(source);
}

json::DecodeResult<visual::RevisionStamp> read_revision_stamp(json::Source& source) {
  return revision_stamp_record().decode(source);
}

}  // namespace tarnel::server
