/*
 * Finishes a change on a private session value: it recomputes what the edit affects, advances the
 * revisions against the old view, records history and yields the new view with its publication and
 * encoded record. session_complete_change drives the steps, and the equality functions decide what
 * is recomputed and which counters move. Order matters: layout and references are settled before
 * the content comparison, and the publication is taken once the view is final. A failure may leave
 * the private value partly updated, so it must not be used as a finished change.
 */
#include "visual-core/change/change_completion.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/appearance/appearance_mapping.h"
#include "visual-core/history/history_recording.h"
#include "visual-core/session/session.h"
#include "visual-core/session/work_stop.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/shared/shared_update.h"
#include "visual-core/shared/shared_wire_meta.h"
#include "visual-core/subset/subset_evaluate.h"
#include "visual-core/subset/typed_value_numbers.h"

namespace tarnel::visual {

namespace {

CoreError completion_refusal(std::string_view text) {
  return CoreError::request(std::string(text));
}

// `value` + 1, or the refusal of a counter at its largest value.
std::expected<std::uint64_t, CoreError> completion_next(std::uint64_t value) {
  if (value == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(completion_refusal(shared_revision_exhausted()));
  }
  return value + 1;
}

// Looks at the visible sets alone, so a reevaluated subset that shows the same nodes and relations
// counts as unchanged.
bool completion_visible_eq(const SubsetSnapshot& a, const SubsetSnapshot& b) {
  return a.visible_nodes == b.visible_nodes && a.visible_edge_ids == b.visible_edge_ids;
}

// Whether every member the content revision compares, but the slot table, is equal.
bool completion_content_beside_topology_eq(const SharedView& a, const SharedView& b) {
  // The appearance mapping, the evaluated subset, the saved-view marker and the revisions are not
  // compared, so a difference in those alone does not advance the content revision.
  return a.subset_filters == b.subset_filters && a.appearance == b.appearance &&
         a.caption_by == b.caption_by && a.presentation == b.presentation &&
         a.highlighted == b.highlighted && a.selected == b.selected &&
         a.layout_kernel == b.layout_kernel && derived_values_eq(a.derived, b.derived) &&
         a.calculations == b.calculations && layout_state_eq(a.layout, b.layout);
}

}  // namespace

// The limit counts bytes, not characters. An empty name fails the second test, just like one made
// of blanks.
bool saved_view_name_fits(std::string_view name) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  return name.size() <= kSavedViewNameMaxBytes &&
         name.find_first_not_of(kBlanks) != std::string_view::npos;
}

std::string_view shared_revision_exhausted() { return "shared revision exhausted"; }

bool view_topology_eq(const SlotTable& a, const SlotTable& b) {
  return a.entries == b.entries && a.edges == b.edges;
}

// Walks both stores in step; the size tests let each loop check one end iterator only. A column's
// text takes part, so equal numbers frozen under another input subset revision still count as a
// difference.
bool derived_values_eq(const DerivedColumnValues& a, const DerivedColumnValues& b) {
  if (a.size() != b.size()) return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    if (left->first != right->first || left->second.text != right->second.text) return false;
    const auto& lv = left->second.values;
    const auto& rv = right->second.values;
    if (lv.size() != rv.size()) return false;
    for (auto l = lv.begin(), r = rv.begin(); l != lv.end(); ++l, ++r) {
      if (l->first != r->first || !typed_value_eq(l->second, r->second)) return false;
    }
  }
  return true;
}

// Two absent layouts are equal; an absent and a present one are not.
bool layout_state_eq(const std::optional<ServerLayout>& a, const std::optional<ServerLayout>& b) {
  if (!a || !b) return !a && !b;
  const LayoutMeta& am = a->meta;
  const LayoutMeta& bm = b->meta;
  // Floating-point members are compared by their bits, here and for the points below. A NaN thus
  // equals an identical NaN, which == would deny and so report a change on an untouched layout;
  // 0.0 and -0.0 differ.
  if (am.protocol_version != bm.protocol_version || am.kernel_requested != bm.kernel_requested ||
      am.kernel_chosen != bm.kernel_chosen || am.seed_slot != bm.seed_slot ||
      am.slot_count != bm.slot_count || am.live_count != bm.live_count ||
      std::bit_cast<std::uint64_t>(am.layout_ms) != std::bit_cast<std::uint64_t>(bm.layout_ms)) {
    return false;
  }
  if (a->points.size() != b->points.size()) return false;
  for (std::size_t i = 0; i < a->points.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a->points[i]) != std::bit_cast<std::uint32_t>(b->points[i])) {
      return false;
    }
  }
  return true;
}

bool view_content_eq(const SharedView& a, const SharedView& b) {
  return view_topology_eq(a.slots, b.slots) && completion_content_beside_topology_eq(a, b);
}

// Keeps order and duplicates. A reference that is neither a node nor a type is dropped, because
// `resolves` stays false.
std::vector<ViewReference> retain_resolvable_references(
    const std::vector<ViewReference>& references, const SharedView& view) {
  std::vector<ViewReference> kept;
  kept.reserve(references.size());
  for (const ViewReference& reference : references) {
    bool resolves = false;
    if (const auto* node = reference.as<ViewReference::Node>()) {
      resolves = view.slots.node_slots.contains(node->handle.node_id);
    } else if (const auto* type = reference.as<ViewReference::Type>()) {
      resolves = view.slots.type_slots.contains(type->name);
    }
    if (resolves) kept.push_back(reference);
  }
  return kept;
}

// Bytes left for the record once the numbers and the fixed reserve are taken off: 1000 numbers
// cost 4000 bytes plus the reserve. The early return also keeps the multiplication from
// overflowing.
std::uint64_t shared_update_record_limit(std::size_t numbers) {
  const std::uint64_t count = numbers;
  // 4 bytes a number; a count this large leaves nothing anyway.
  if (count >= kSharedUpdateMessageBytes / 4) return 0;
  const std::uint64_t reserve = 4 * count + kSharedUpdateReserveBytes;
  // Gives 0 when the reserve uses up the message; the unsigned subtraction would otherwise wrap to
  // a huge limit.
  return reserve >= kSharedUpdateMessageBytes ? 0 : kSharedUpdateMessageBytes - reserve;
}

std::expected<Frame, CoreError> shared_update_checked_record(const SharedPublication& publication) {
  const std::uint64_t limit =
      shared_update_record_limit(publication.points.size() + publication.links.size());
  return shared_update_record_frame(publication.meta, shared_publication_facts(publication), limit);
}

// Encodes the whole record and discards it, so this check and the real encoding refuse the same
// publications.
std::expected<void, CoreError> shared_update_size_check(const SharedPublication& publication) {
  TARNEL_TRY_VOID(shared_update_checked_record(publication));
  return {};
}

// `next` already holds the edit; `old_view` is the baseline for the comparisons and the counters
// and is only read. `replacement` keeps the layout that `next` carries even when the slots differ.
std::expected<CompletedChange, CoreError> session_complete_change(
    const Session& session, const SharedView& old_view, Session& next, ActionOutcome outcome,
    ChangeDescriptor descriptor, bool replacement) {
  const std::string& generation = session.generation();
  CompletedChange completed;
  completed.base = revision_stamp_new(generation, old_view.revision);
  const engine::DirGraph& graph = *next.store();
  {
    TARNEL_TRY(auto guard, session_write_lock(next));
    SharedView& view = guard.view();
    const bool same_topology = view_topology_eq(view.slots, old_view.slots);
    const bool same_derived = derived_values_eq(view.derived, old_view.derived);

    // When none of these four inputs differs, the mapping already in the view is kept.
    if (!(same_topology && same_derived && view.appearance == old_view.appearance &&
          view.presentation == old_view.presentation)) {
      auto mapping = appearance_mapping_compute(graph, view, generation, session_work_stop(next));
      if (!mapping) return std::unexpected(CoreError::request(std::move(mapping).error()));
      view.appearance_mapping = std::move(*mapping);
    }
    // Filters take the place of appearance and presentation here, so a change to appearance alone
    // recomputes the mapping but not the subset.
    if (!(same_topology && same_derived && view.subset_filters == old_view.subset_filters)) {
      TARNEL_TRY(SubsetSnapshot subset,
                 subset_evaluate(graph, view.slots, view.subset_filters, view.derived, generation,
                                 session_work_stop(next)));
      view.subset = std::move(subset);
    }
    const bool subset_changed = !completion_visible_eq(view.subset, old_view.subset);

    // Counters start from the old view, whatever numbers `next` carries. This one advances on
    // every completed change, the others only when their part differs: with revision 7 and
    // topology revision 3, a change that leaves the slots equal gives 8 and 3.
    TARNEL_TRY(view.revision, completion_next(old_view.revision));
    view.topology_revision = old_view.topology_revision;
    if (!same_topology) {
      TARNEL_TRY(view.topology_revision, completion_next(old_view.topology_revision));
    }
    view.subset_revision = old_view.subset_revision;
    if (subset_changed) {
      TARNEL_TRY(view.subset_revision, completion_next(old_view.subset_revision));
    }

    if (!same_topology && !replacement) {
      // A static layout computed for other slots no longer applies.
      view.layout_kernel = LayoutKernel::Simulation;
      view.layout.reset();
    }
    // Must follow the edit to the slots, which may have removed a referenced node, and precede the
    // content comparison, which includes both lists. The marker below also copies the pruned
    // selection.
    view.highlighted = retain_resolvable_references(view.highlighted, view);
    view.selected = retain_resolvable_references(view.selected, view);

    view.content_revision = old_view.content_revision;
    // The slot table is as it was when `same_topology` was taken: compare the rest only.
    if (!(same_topology && completion_content_beside_topology_eq(view, old_view))) {
      TARNEL_TRY(view.content_revision, completion_next(old_view.content_revision));
    }
    const std::string content_text = std::to_string(view.content_revision);
    // Undoing an edit by hand does not clear the flag: saved at content revision 5, an edit gives
    // 6 and its reversal 7, which still differs from 5.
    if (view.saved_view) view.saved_view->dirty = view.saved_view->content_revision != content_text;

    // Runs before a new marker is set, so the view passed here still has its former saved_view.
    TARNEL_TRY_VOID(history_record(view, old_view, generation, descriptor.action));

    if (descriptor.marker) {
      const std::string& name = descriptor.marker->name;
      if (!saved_view_name_fits(name)) {
        return std::unexpected(completion_refusal(kSavedViewNameBytes));
      }
      // Takes the content revision just settled, so the marker starts out matching the view and
      // not dirty.
      view.saved_view =
          SavedViewMarker{name, descriptor.marker->storage, content_text, view.selected, false};
    }
  }

  // Taken after the guard's block has ended, so it reflects the final revisions and marker.
  TARNEL_TRY(SharedPublication publication, session_snapshot_meta(next));
  publication.restored = descriptor.restored;
  publication.request_id = descriptor.request_id;
  publication.focus = descriptor.focus;
  if (const auto* slice = outcome.as<SliceOutcome>()) {
    publication.change = SliceChange{slice->slice.slice.kind, slice->slice.compaction};
  }
  // The outcome embeds a copy of the publication, so this must come after the fields above are
  // filled in.
  if (std::holds_alternative<ReplacedViewOutcome>(outcome.value)) {
    outcome.value = ReplacedViewOutcome{publication};
  }
  // Encoded before the view is moved out, so an oversized record is refused while `next` still
  // holds its view.
  TARNEL_TRY(Frame record, shared_update_checked_record(publication));

  {
    // The private value is done with: its view moves into the change instead of being copied.
    TARNEL_TRY(auto guard, session_write_lock(next));
    completed.view = std::move(guard.view());
  }
  // Moved only now, because the outcome and the record were both built from it.
  completed.published.publication = std::move(publication);
  completed.published.outcome = std::move(outcome);
  completed.published.focus = std::move(descriptor.focus);
  completed.published.request_id = std::move(descriptor.request_id);
  completed.published.restored = descriptor.restored;
  completed.published.record = std::move(record);
  return completed;
}

}  // namespace tarnel::visual
