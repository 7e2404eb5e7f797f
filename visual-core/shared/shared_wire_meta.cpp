#include "visual-core/shared/shared_wire_meta.h"

#include <utility>

namespace tarnel::visual {

SharedWireMeta shared_publication_clone(const SharedPublication& publication) {
  SharedWireMeta meta;
  meta.snapshot = publication.meta;
  meta.restored = publication.restored;
  if (publication.change) {
    meta.compacted = publication.change->compaction.has_value();
    meta.mutation_kind = publication.change->kind;
  }
  meta.request_id = publication.request_id;
  meta.focus = publication.focus;
  return meta;
}

SharedWireMeta shared_wire_meta_for_sync(SharedSnapshotMeta snapshot) {
  SharedWireMeta meta;
  meta.snapshot = std::move(snapshot);
  return meta;
}

}  // namespace tarnel::visual
