/*
 * Reduces a publication or an existing record to its change facts, and builds owning records from
 * a publication or from a snapshot alone. The clone takes its facts from the same derivation as a
 * caller that writes the publication in place, so both report a change alike.
 */
#include "visual-core/shared/shared_wire_meta.h"

#include <utility>

namespace tarnel::visual {

SharedChangeFacts shared_publication_facts(const SharedPublication& publication) {
  SharedChangeFacts facts;
  facts.restored = publication.restored;
  if (publication.change) {
    facts.compacted = publication.change->compaction.has_value();
    facts.mutation_kind = publication.change->kind;
  }
  facts.request_id = publication.request_id;
  facts.focus = publication.focus;
  return facts;
}

SharedChangeFacts shared_wire_meta_facts(const SharedWireMeta& meta) {
  // Positional: the order must follow the members of SharedChangeFacts, and swapping the two
  // leading bools would still compile.
  return SharedChangeFacts{meta.restored, meta.compacted, meta.request_id, meta.focus,
                           meta.mutation_kind};
}

SharedWireMeta shared_publication_clone(const SharedPublication& publication) {
  SharedChangeFacts facts = shared_publication_facts(publication);
  SharedWireMeta meta;
  // The publication is const, so its snapshot is copied; the facts are a local copy, so their
  // members can be moved.
  meta.snapshot = publication.meta;
  meta.restored = facts.restored;
  meta.compacted = facts.compacted;
  meta.request_id = std::move(facts.request_id);
  meta.focus = std::move(facts.focus);
  meta.mutation_kind = facts.mutation_kind;
  return meta;
}

SharedWireMeta shared_wire_meta_for_sync(SharedSnapshotMeta snapshot) {
  SharedWireMeta meta;
  meta.snapshot = std::move(snapshot);
  return meta;
}

}  // namespace tarnel::visual
