/*
 * Carries out a decoded request by picking the overload for its kind and wraps what comes back as
 * an outcome. Overloads that store settings validate first, write inside a short block that holds
 * the write lock, and take the snapshot once that block has ended. Loading, expanding and removing
 * are delegated, and their slices all pass through one wrapper. The remaining kinds return the
 * answer of the code they call; search also fills in the stamp, handles and slots from the view.
 */
#include "visual-core/actions/session_action.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/actions/load_actions.h"
#include "visual-core/calculations/calculations.h"
#include "visual-core/query/query_table.h"
#include "visual-core/records/records_page.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_slots.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/subset/subset_validate.h"
#include "visual-core/view/apply_server_layout.h"
#include "visual-core/view/expansion.h"

namespace tarnel::visual {

namespace {

using ActionResult = std::expected<ActionOutcome, CoreError>;

CoreError action_refusal(std::string text) { return CoreError::request(std::move(text)); }

// The snapshot of the session's view after an action.
ActionResult action_snapshot(const Session& session) {
  // Only the metadata of the publication goes into the outcome; the rest is dropped here.
  TARNEL_TRY(SharedPublication publication, session_snapshot_meta(session));
  return ActionOutcome{std::move(publication.meta)};
}

// An error passes through unchanged and the table is dropped with it, so a query whose graph
// cannot be loaded answers with the error alone.
ActionResult action_slice(std::expected<ViewSlice, CoreError> slice,
                          std::optional<QueryTable> table = std::nullopt) {
  if (!slice) return std::unexpected(std::move(slice).error());
  return ActionOutcome{SliceOutcome{std::move(*slice), std::move(table)}};
}

// Names the kernels whose computed layout is stored in the view. A kernel that is not listed makes
// a layout request clear the stored one, so this list has to be considered when a kernel is added.
bool action_kernel_is_static(LayoutKernel kernel) {
  return kernel == LayoutKernel::Radial || kernel == LayoutKernel::Islands ||
         kernel == LayoutKernel::Force || kernel == LayoutKernel::Geo;
}

// One overload per request kind, in the order of the kinds.
struct ActionDispatch {
  // Being a reference, it lets the const operators still change the session.
  Session& session;

  ActionResult operator()(const CalculateRequest& request) const {
    TARNEL_TRY_VOID(calculations_apply(session, request));
    return action_snapshot(session);
  }

  ActionResult operator()(const LoadEntitiesRequest& request) const {
    return action_slice(action_load_entities(session, request));
  }

  ActionResult operator()(const FieldDetailRequest& request) const {
    TARNEL_TRY(FieldDetailResponse response, session_field_detail(session, request));
    return ActionOutcome{std::move(response)};
  }

  ActionResult operator()(const ResetRequest&) const { return action_slice(action_reset(session)); }

  ActionResult operator()(const SubsetRequest& request) const {
    TARNEL_TRY_VOID(subset_validate_filters(request.predicates));
    {
      // The guard ends with this block, so the write lock is no longer held when the snapshot is
      // taken; the other setting overloads are built the same way.
      TARNEL_TRY(auto guard, session_write_lock(session));
      // Replaces the whole list; filters from an earlier request are not merged in.
      guard.view().subset_filters = request.predicates;
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const AppearanceInput& request) const {
    // The result is built before the lock is taken, which leaves only a move to do under it.
    auto appearance = appearance_from_request(request);
    if (!appearance) return std::unexpected(action_refusal(std::move(appearance).error()));
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      // The whole appearance is replaced, so a channel the request leaves out is cleared, not
      // kept.
      guard.view().appearance = std::move(*appearance);
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const PresentationSettings& request) const {
    if (auto valid = presentation_validate(request); !valid) {
      return std::unexpected(action_refusal(std::move(valid).error()));
    }
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      guard.view().presentation = request;
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const StyleRequest& request) const {
    // Both parts are checked before either is written, so a refusal of one changes neither.
    std::optional<Appearance> appearance;
    // A part that is absent is not checked and later leaves the view's own value as it is.
    if (request.appearance) {
      auto made = appearance_from_request(*request.appearance);
      if (!made) return std::unexpected(action_refusal(std::move(made).error()));
      appearance = std::move(*made);
    }
    if (request.presentation) {
      if (auto valid = presentation_validate(*request.presentation); !valid) {
        return std::unexpected(action_refusal(std::move(valid).error()));
      }
    }
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      // Both writes happen under one hold of the lock, so a reader of the view cannot see the new
      // appearance beside the old presentation.
      if (appearance) guard.view().appearance = std::move(*appearance);
      if (request.presentation) guard.view().presentation = *request.presentation;
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const CaptionRequest& request) const {
    // The length is in bytes, not characters: 100 characters of three bytes each make 300 and are
    // refused. No name at all passes and clears the stored caption field, whereas an empty name is
    // refused.
    if (request.caption_by &&
        (request.caption_by->empty() || request.caption_by->size() > kActionFieldNameMaxBytes)) {
      return std::unexpected(action_refusal(std::string(kFieldNameBytes)));
    }
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      guard.view().caption_by = request.caption_by;
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const FocusRequest& request) const {
    // The focus itself travels with the change, not in the view.
    TARNEL_TRY_VOID(session_check_steering_slots(session, request.slots));
    return action_snapshot(session);
  }

  ActionResult operator()(const HighlightRequest& request) const {
    // Runs before the write lock is taken, so a refused slot leaves both stored lists untouched.
    TARNEL_TRY_VOID(session_check_steering_slots(session, request.slots));
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      SharedView& view = guard.view();
      // Slots are stored as types and node handles, not as numbers. The translation reads the slot
      // table and so needs the lock; a slot that is a tombstone adds nothing.
      std::vector<ViewReference> references =
          steering_references(view, session.generation(), request.slots);
      // A request replaces one list and leaves the other alone. Every concept other than Selected
      // goes to the highlighted list.
      if (request.concept_kind == HighlightConcept::Selected) {
        view.selected = std::move(references);
      } else {
        view.highlighted = std::move(references);
      }
    }
    return action_snapshot(session);
  }

  ActionResult operator()(const CypherRequest& request) const {
    // Taken before the query starts, so a view change made while it runs is not reflected in the
    // stamp.
    TARNEL_TRY(RevisionStamp stamp, session_current_stamp(session));
    TARNEL_TRY(QueryTable table,
               query_run_table(*session.store(), request, session.query_timeout(), stamp));
    if (!request.as_graph) return ActionOutcome{std::move(table)};
    // The loader reads the table, so the slice has to be made before the next line moves the table
    // into the outcome.
    auto slice = action_load_query_table(session, table);
    return action_slice(std::move(slice), std::move(table));
  }

  ActionResult operator()(const RecordsRequest& request) const {
    TARNEL_TRY(RecordTable table, records_page(session, request));
    return ActionOutcome{std::move(table)};
  }

  ActionResult operator()(const BrowseTypeRequest& request) const {
    return action_slice(action_browse_type(session, request));
  }

  ActionResult operator()(const LoadNodesRequest& request) const {
    return action_slice(action_load_nodes(session, request));
  }

  ActionResult operator()(const PreviewRequest& request) const {
    TARNEL_TRY(ExpansionPreview preview, expansion_preview(session, request.slot));
    return ActionOutcome{std::move(preview)};
  }

  ActionResult operator()(const ExpandRequest& request) const {
    return action_slice(expand_slot(session, request));
  }

  ActionResult operator()(const CollapseRequest& request) const {
    return action_slice(action_collapse(session, request.slot));
  }

  ActionResult operator()(const NodeDetailRequest& request) const {
    // Held by value, so the node pointer below refers to this copy and not to the view's slot
    // table.
    TARNEL_TRY(const SlotEntry entry, session_slot_entry(session, request.slot));
    const auto* node = entry.as<SlotEntry::Node>();
    // Type slots and tombstones both end here, as neither holds a graph node to look up.
    if (node == nullptr) {
      return std::unexpected(action_refusal(fmt::format(
          "slot {} is not an instance node; it has no stored properties", request.slot)));
    }
    TARNEL_TRY(NodeDetail detail, query_node_lookup(*session.store(), request.slot, node->node));
    return ActionOutcome{std::move(detail)};
  }

  ActionResult operator()(const SearchRequest& request) const {
    TARNEL_TRY(SearchResponse response,
               query_search(*session.store(), request, session.query_timeout()));
    // The search ran with no view lock; the stamp and the slots are read together afterwards.
    TARNEL_TRY(auto guard, session_read_lock(session));
    const SharedView& view = guard.view();
    // Stamp and slots come from one hold of the read lock, so each slot number given to a hit
    // belongs to the revision in the stamp.
    response.stamp = revision_stamp_new(session.generation(), view.revision);
    for (SearchHit& hit : response.hits) {
      hit.handle = NodeHandle{session.generation(), hit.node_id};
      const auto slot = view.slots.node_slots.find(hit.node_id);
      // A hit that the view does not show gets no slot but keeps its handle, which a load request
      // can use. The optional is spelled out because nullopt and a plain integer share no common
      // type.
      hit.slot = slot == view.slots.node_slots.end() ? std::nullopt
                                                     : std::optional<std::uint32_t>(slot->second);
    }
    return ActionOutcome{std::move(response)};
  }

  ActionResult operator()(const PropertyStatsRequest& request) const {
    TARNEL_TRY(PropertyStatsResponse stats,
               query_property_stats(*session.store(), request.node_type));
    return ActionOutcome{std::move(stats)};
  }

  ActionResult operator()(const LayoutRequest& request) const {
    // The layout is computed before this overload takes the write lock, which then covers only the
    // storing of the result.
    TARNEL_TRY(ServerLayout layout, apply_server_layout(session, request));
    {
      TARNEL_TRY(auto guard, session_write_lock(session));
      SharedView& view = guard.view();
      // Records the kernel that the layout reports as chosen, for static and other kernels alike.
      view.layout_kernel = layout.meta.kernel_chosen;
      if (action_kernel_is_static(layout.meta.kernel_chosen)) {
        // Copied, because the same layout is also moved into the outcome below.
        view.layout = layout;
      } else {
        // Without this, a layout stored by an earlier static kernel would stay in the view beside
        // the name of the new kernel.
        view.layout.reset();
      }
    }
    return ActionOutcome{std::move(layout)};
  }
};

}  // namespace

std::expected<ActionOutcome, CoreError> session_apply_action(Session& session,
                                                             const Request& request) {
  // std::visit requires a match for each alternative, so a request kind without a usable overload
  // stops the build.
  return std::visit(ActionDispatch{session}, request.kind);
}

}  // namespace tarnel::visual
