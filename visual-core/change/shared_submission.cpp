#include "visual-core/change/shared_submission.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "visual-core/change/change_completion.h"
#include "visual-core/change/request_id_limit.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/protocol/request_kinds.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"
#include "visual-core/shared/shared_publication.h"

namespace tarnel::visual {

namespace {

// The longest prefix of `text` of at most `limit` bytes that ends on a UTF-8 character boundary.
std::size_t submission_utf8_cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

HistoryAction submission_action(std::string kind) {
  HistoryAction action;
  action.kind = std::move(kind);
  return action;
}

// The history action of each kind, by overload; none for focus and highlight.
struct SubmissionActionOf {
  const SharedView& before;
  std::string_view generation;

  std::optional<HistoryAction> operator()(const CalculateRequest& request) const {
    HistoryAction action = submission_action(request.calculation_id ? "recompute" : "calculate");
    action.label = std::string(calculation_kind_name(request.kind));
    return action;
  }
  std::optional<HistoryAction> operator()(const LoadEntitiesRequest&) const {
    return submission_action("load-entities");
  }
  std::optional<HistoryAction> operator()(const ResetRequest&) const {
    return submission_action("reset");
  }
  std::optional<HistoryAction> operator()(const SubsetRequest&) const {
    return submission_action("subset");
  }
  std::optional<HistoryAction> operator()(const AppearanceInput&) const {
    return submission_action("appearance");
  }
  std::optional<HistoryAction> operator()(const PresentationSettings&) const {
    return submission_action("presentation");
  }
  std::optional<HistoryAction> operator()(const StyleRequest&) const {
    return submission_action("style");
  }
  std::optional<HistoryAction> operator()(const CaptionRequest&) const {
    return submission_action("caption");
  }
  std::optional<HistoryAction> operator()(const CypherRequest& request) const {
    HistoryAction action = submission_action("cypher");
    const std::size_t kept = submission_utf8_cut(request.query, kHistoryQueryBytes);
    action.query = request.query.substr(0, kept);
    action.query_truncated = kept < request.query.size();
    return action;
  }
  std::optional<HistoryAction> operator()(const BrowseTypeRequest& request) const {
    HistoryAction action = submission_action("browse-type");
    action.node_type = request.node_type;
    return action;
  }
  std::optional<HistoryAction> operator()(const LoadNodesRequest&) const {
    return submission_action("load-nodes");
  }
  std::optional<HistoryAction> operator()(const ExpandRequest& request) const {
    HistoryAction action = submission_action("expand");
    action.target = slot_reference(before, generation, request.slot);
    action.relationship = request.relationship;
    action.direction = std::string(edge_direction_name(request.direction));
    return action;
  }
  std::optional<HistoryAction> operator()(const CollapseRequest& request) const {
    HistoryAction action = submission_action("collapse");
    action.target = slot_reference(before, generation, request.slot);
    return action;
  }
  std::optional<HistoryAction> operator()(const LayoutRequest& request) const {
    HistoryAction action = submission_action("layout");
    action.label = std::string(layout_kernel_name(request.kernel));
    if (request.seed_slot) action.target = slot_reference(before, generation, *request.seed_slot);
    return action;
  }
  // Focus, highlight, and the private reads, which never get here.
  template <class Other>
  std::optional<HistoryAction> operator()(const Other&) const {
    return std::nullopt;
  }
};

CoreError submission_refusal(std::string_view text) {
  return CoreError::request(std::string(text));
}

}  // namespace

bool request_is_view_changing(const Request& request) {
  if (const auto* cypher = request.as<CypherRequest>()) return cypher->as_graph;
  return request_kind_info(request_kind_of(request)).changes_view;
}

std::string_view edge_direction_name(EdgeDirection direction) {
  switch (direction) {
    case EdgeDirection::Out:
      return "out";
    case EdgeDirection::In:
      return "in";
    case EdgeDirection::Both:
      break;
  }
  return "both";
}

std::optional<ViewReference> slot_reference(const SharedView& view, std::string_view generation,
                                            std::uint32_t slot) {
  const std::uint32_t slots[] = {slot};
  std::vector<ViewReference> references = steering_references(view, generation, slots);
  if (references.empty()) return std::nullopt;
  return std::move(references.front());
}

std::optional<HistoryAction> shared_history_action(const Request& request, const SharedView& before,
                                                   std::string_view generation,
                                                   const ActionOutcome& outcome) {
  std::optional<HistoryAction> action =
      std::visit(SubmissionActionOf{before, generation}, request.kind);
  if (action) {
    if (const auto* slice = outcome.as<SliceOutcome>()) {
      action->nodes = slice->slice.slice.bound;
      action->relations = slice->slice.slice.link_bound;
    }
  }
  return action;
}

std::expected<CompletedChange, CoreError> session_submit_shared_request(
    const Session& session, const SharedRequest& request) {
  if (!request_is_view_changing(request.request)) {
    return std::unexpected(submission_refusal(kPrivateReadRefused));
  }
  const std::optional<std::string>& request_id = request.options.request_id;
  TARNEL_TRY_VOID(request_id_check(request_id));
  // The live view as it is now, pinned rather than copied; the private value copies it when the
  // action first writes.
  TARNEL_TRY(std::shared_ptr<const SharedView> pinned, session_pin_view(session));
  const SharedView& before = *pinned;
  if (request.options.expected) {
    const RevisionStamp current = revision_stamp_new(session.generation(), before.revision);
    TARNEL_TRY_VOID(session_check_expected_stamp(*request.options.expected, current));
  }
  const std::unique_ptr<Session> next = session_with_pinned_view(session, pinned);
  TARNEL_TRY(ActionOutcome outcome, session_apply_action(*next, request.request));

  ChangeDescriptor descriptor;
  descriptor.action = shared_history_action(request.request, before, session.generation(), outcome);
  if (const auto* focus = request.request.as<FocusRequest>()) {
    descriptor.focus = Focus{10, focus->slots};
  }
  descriptor.request_id = request_id;
  return session_complete_change(session, before, *next, std::move(outcome), std::move(descriptor),
                                 false);
}

std::expected<CompletedChange, CoreError> session_complete_replacement(
    const Session& session, const SharedView& before, SharedView next,
    ChangeDescriptor descriptor) {
  TARNEL_TRY_VOID(request_id_check(descriptor.request_id));
  const std::unique_ptr<Session> value = session_with_view(session, std::move(next));
  TARNEL_TRY(SharedPublication publication, session_snapshot_meta(*value));
  return session_complete_change(session, before, *value,
                                 ActionOutcome{ReplacedViewOutcome{std::move(publication)}},
                                 std::move(descriptor), true);
}

}  // namespace tarnel::visual
