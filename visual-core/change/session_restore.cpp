/*
 * Rebuilds a bookmarked exploration as a new view while the live one stays in use. The bookmark is
 * validated, its source matched to this session, and its members and relations resolved against
 * the graph. They are then loaded into a side session with a fresh slot table, and filters,
 * appearance, references, derived values and layout are set on top. The load has to come first,
 * because references, focus and layout are resolved against the slots it fills. A refusal on the
 * way drops the side session, and success ends in a change that still has to be committed.
 */
#include "visual-core/change/session_restore.h"

#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/actions/load_actions.h"
#include "visual-core/bookmark/bookmark_capture.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/bookmark/bookmark_restore.h"
#include "visual-core/bookmark/bookmark_validate.h"
#include "visual-core/calculations/calculations_validate.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"
#include "visual-core/session/source_identity.h"
#include "visual-core/session/type_catalogue.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {

namespace {

CoreError restore_refusal(std::string_view text) { return CoreError::request(std::string(text)); }

// A session-only bookmark is bound to one session generation. A durable one may come from another
// session, provided this session has a source identity and its bytes hash to the recorded
// fingerprint.
std::expected<void, CoreError> restore_check_source(const Session& session,
                                                    const BookmarkSource& source,
                                                    const engine::CallDeadline& deadline) {
  if (const auto* only = source.as<BookmarkSource::SessionOnly>()) {
    if (only->generation != session.generation()) {
      return std::unexpected(restore_refusal(kRestoreForeignSession));
    }
    return {};
  }
  const auto& durable = *source.as<BookmarkSource::Durable>();
  const std::shared_ptr<SourceIdentity>& identity = session.source();
  if (!identity) return std::unexpected(restore_refusal(kRestoreNoProvenance));
  // Hashed again now, whatever was pinned: the bytes must still be the ones the bookmark names.
  TARNEL_TRY(const std::optional<SourceFingerprint> current,
             source_identity_fingerprint(*identity, deadline, true));
  // A source that yields no fingerprint is refused like one that differs, since equality cannot be
  // shown.
  if (!current || *current != durable.source) {
    return std::unexpected(restore_refusal(kRestoreFingerprintDiffers));
  }
  return {};
}

// The bookmark's relations as relation handles of this session, each proven to be the same edge
// between the same members with the same attributes.
std::expected<std::vector<RelationHandle>, CoreError> restore_relations(
    const engine::DirGraph& graph, const Bookmark& bookmark,
    const std::vector<std::uint32_t>& members, const std::string& generation,
    const engine::CallDeadline& deadline) {
  std::vector<RelationHandle> relations;
  relations.reserve(bookmark.relations.size());
  std::unordered_set<std::uint32_t> seen;
  // Declared outside the loop, so relation_fingerprint is handed one count for the whole bookmark
  // instead of a new one for each relation.
  std::uint64_t attribute_bytes = 0;
  for (const BookmarkRelation& relation : bookmark.relations) {
    if (auto due = bookmark_deadline_check(deadline); !due) {
      return std::unexpected(CoreError::request(std::move(due).error()));
    }
    if (!seen.insert(relation.edge_id).second) {
      return std::unexpected(restore_refusal(kRestoreRepeatedRelation));
    }
    // The two members are positions in the bookmark's member list, not node ids, and must be in
    // range before they index it. With members resolved to nodes {40, 17}, source_member 1 and
    // target_member 0 ask for an edge from node 17 to node 40; position 2 is refused.
    if (relation.source_member >= members.size() || relation.target_member >= members.size()) {
      return std::unexpected(restore_refusal(kRestoreEndpointRange));
    }
    const auto ends = view_edge_endpoints(graph, relation.edge_id);
    if (!ends) return std::unexpected(restore_refusal(kRestoreRelationGone));
    TARNEL_TRY(const std::optional<std::string> name, view_edge_type_name(graph, relation.edge_id));
    if (!name) return std::unexpected(restore_refusal(kRestoreRelationGone));
    const std::uint32_t source = members[relation.source_member];
    const std::uint32_t target = members[relation.target_member];
    // An edge id may name a different edge in this graph, so the ends and the type name are
    // compared too. Direction counts: the same two nodes swapped are refused. The attribute hash
    // runs only after this comparison passes.
    if (ends->first != source || ends->second != target || *name != relation.name) {
      return std::unexpected(restore_refusal(kRestoreRelationChanged));
    }
    auto digest = relation_fingerprint(graph, relation.edge_id, attribute_bytes, deadline);
    if (!digest) return std::unexpected(CoreError::request(std::move(digest).error()));
    if (*digest != relation.attributes_sha256) {
      return std::unexpected(restore_refusal(kRestoreRelationChanged));
    }
    relations.push_back(RelationHandle{generation, relation.edge_id, NodeHandle{generation, source},
                                       NodeHandle{generation, target}});
  }
  return relations;
}

// The frozen derived fields, each field's members resolved and its values keyed by node.
std::expected<DerivedColumnValues, CoreError> restore_derived(
    const engine::DirGraph& graph, const Bookmark& bookmark, const std::string& generation,
    const engine::CallDeadline& deadline) {
  DerivedColumnValues derived;
  for (const BookmarkDerivedField& field : bookmark.derived) {
    std::vector<BookmarkMember> members;
    members.reserve(field.values.size());
    for (const auto& [member, value] : field.values) members.push_back(member);
    // Values are paired with nodes by position below, so node i of the result has to belong to
    // value i of the field.
    auto nodes = bookmark_resolve_members(graph, members, generation, deadline);
    if (!nodes) return std::unexpected(CoreError::request(std::move(nodes).error()));
    DerivedColumn column;
    // The text takes part in derived_values_eq, so columns with equal values but different
    // input_subset_revision count as different content.
    column.text = field.input_subset_revision;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      column.values.emplace((*nodes)[i], field.values[i].second);
    }
    // emplace leaves an existing column alone and reports it, so a second field with the same
    // calculation id and column is refused instead of replacing the first.
    const auto [at, added] =
        derived.emplace(DerivedColumnKey{field.calculation_id, field.column}, std::move(column));
    if (!added) return std::unexpected(restore_refusal(kRestoreRepeatedDerived));
  }
  return derived;
}

}  // namespace

std::expected<CompletedChange, CoreError> session_restore_bookmark(
    const Session& session, const Bookmark& bookmark, const std::optional<SavedViewRequest>& named,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id) {
  const std::string& generation = session.generation();
  TARNEL_TRY(SharedView base, session_clone_view(session));
  // A stale caller is turned away here, before the source is hashed or the graph is read.
  if (expected) {
    TARNEL_TRY_VOID(
        session_check_expected_stamp(*expected, revision_stamp_new(generation, base.revision)));
  }
  if (auto valid = bookmark_validate(bookmark); !valid) {
    return std::unexpected(CoreError::request(std::move(valid).error()));
  }
  // One deadline covers the source hash, the members, the relations and the derived fields, so
  // time spent on an early step leaves less for the later ones.
  const engine::CallDeadline deadline = session_work_stop(session);
  TARNEL_TRY_VOID(restore_check_source(session, bookmark.source, deadline));
  const engine::DirGraph& graph = *session.store();
  auto members = bookmark_resolve_members(graph, bookmark.members, generation, deadline);
  if (!members) return std::unexpected(CoreError::request(std::move(members).error()));
  TARNEL_TRY(std::vector<RelationHandle> relations,
             restore_relations(graph, bookmark, *members, generation, deadline));

  // The entry screen of a fresh slot table; the session's own catalogue is the same and stays.
  SlotTable table;
  TARNEL_TRY_VOID(type_catalogue_build(graph, table));
  SharedView fresh = shared_view_new(std::move(table));
  // What continues from the live view: the history and counters, and the results computed from
  // inputs the restore may leave as they were (completion refreshes them when the inputs differ).
  fresh.history = base.history;
  fresh.subset = base.subset;
  fresh.appearance_mapping = base.appearance_mapping;
  const std::unique_ptr<Session> side = session_with_view(session, std::move(fresh));

  // The load action fills the side session's slots from the resolved handles. It must finish
  // before the guarded block below, which reads those slots to resolve references, focus and
  // layout.
  LoadEntitiesRequest load;
  load.nodes.reserve(members->size());
  for (const std::uint32_t node : *members) load.nodes.push_back(NodeHandle{generation, node});
  load.relationships = std::move(relations);
  TARNEL_TRY_VOID(action_load_entities(*side, load));

  ChangeDescriptor descriptor;
  {
    // The guard ends with this block because session_clone_view, called further down on the same
    // side session, takes its read lock and must not meet a write lock this thread still holds.
    TARNEL_TRY(auto guard, session_write_lock(*side));
    SharedView& view = guard.view();
    const auto refuse = [](std::string text) { return CoreError::request(std::move(text)); };
    view.subset_filters = bookmark.predicates;
    auto appearance = bookmark_appearance(bookmark);
    if (!appearance) return std::unexpected(refuse(std::move(appearance).error()));
    view.appearance = std::move(*appearance);
    view.caption_by = bookmark.caption_by;
    view.presentation = bookmark.presentation;
    const BookmarkRestoreContext context{generation, *members, view.slots};
    auto highlighted = bookmark_references_view(context, bookmark.highlighted);
    if (!highlighted) return std::unexpected(refuse(std::move(highlighted).error()));
    auto selected = bookmark_references_view(context, bookmark.selected);
    if (!selected) return std::unexpected(refuse(std::move(selected).error()));
    auto focus = bookmark_focus_restore(context, bookmark.focus);
    if (!focus) return std::unexpected(refuse(std::move(focus).error()));
    TARNEL_TRY(DerivedColumnValues derived, restore_derived(graph, bookmark, generation, deadline));
    // A bookmark without a calculation list is treated as having an empty one, and that list too
    // must agree with the derived columns before either is stored.
    std::vector<CalculationMeta> calculations =
        bookmark.calculations.value_or(std::vector<CalculationMeta>{});
    if (auto agree = calculations_validate(calculations, derived); !agree) {
      return std::unexpected(refuse(std::move(agree).error()));
    }
    const SlotTable slots = view.slots;
    auto layout = bookmark_layout_restore(BookmarkRestoreContext{generation, *members, slots},
                                          bookmark.layout);
    if (!layout) return std::unexpected(refuse(std::move(layout).error()));

    view.highlighted = std::move(*highlighted);
    view.selected = std::move(*selected);
    view.derived = std::move(derived);
    view.calculations = std::move(calculations);
    // The test looks at the optional inside the result: when the bookmark restores to no layout,
    // the kernel becomes Simulation whatever kernel_chosen says, so a server kernel is not left
    // without positions.
    view.layout_kernel = *layout ? bookmark.layout.kernel_chosen : LayoutKernel::Simulation;
    view.layout = std::move(*layout);
    // Focus goes into the descriptor, not the view: it is told to clients with this one change and
    // is not kept as shared state.
    descriptor.focus = std::move(*focus);
  }

  // Having an action lets completion checkpoint the replaced view when the content moved, so the
  // restore can itself be undone. The label is set only when the restore was given a name.
  HistoryAction action;
  action.kind = "restore-bookmark";
  if (named) action.label = named->name;
  descriptor.action = std::move(action);
  descriptor.request_id = request_id;
  descriptor.marker = named;
  descriptor.restored = true;
  // The finished view comes from the side session, while base is still the copy taken at the
  // start. If another change is committed during the restore, the base stamp no longer matches and
  // session_commit_view refuses this one.
  TARNEL_TRY(SharedView next, session_clone_view(*side));
  return session_complete_replacement(session, base, std::move(next), std::move(descriptor));
}

}  // namespace tarnel::visual
