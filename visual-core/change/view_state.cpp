#include "visual-core/change/view_state.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "visual-core/change/session_commit.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/model/session_limits.h"
#include "visual-core/session/session.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {

namespace {

std::uint32_t view_state_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::expected<ViewStateReport, CoreError> session_view_state(const Session& session) {
  TARNEL_TRY(auto guard, session_read_lock(session));
  const SharedView& view = guard.view();
  const SlotTable& slots = view.slots;

  std::map<std::string, std::uint32_t, std::less<>> on_screen;
  for (const SlotEntry& entry : slots.entries) {
    if (const auto* node = entry.as<SlotEntry::Node>()) ++on_screen[node->node_type];
  }

  ViewStateReport report;
  if (const auto& catalogue = session.catalogue()) {
    report.tier = catalogue->meta.tier;
    for (const MetaGraphNode& type : catalogue->meta.nodes) {
      if (type.slot >= slots.entries.size()) continue;
      const auto count = on_screen.find(type.name);
      report.types.push_back(ViewStateType{type.slot, type.name, type.count, type.capabilities,
                                           type.supporting,
                                           count == on_screen.end() ? 0U : count->second});
    }
  }
  report.instances_by_type.assign(on_screen.begin(), on_screen.end());
  std::stable_sort(report.instances_by_type.begin(), report.instances_by_type.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  report.stamp = revision_stamp_new(session.generation(), view.revision);
  report.appearance = view.appearance;
  report.calculations = view.calculations;
  report.caption_by = view.caption_by;
  report.presentation = view.presentation;
  report.subset = view.subset;
  report.subset_revision = std::to_string(view.subset_revision);
  report.topology_revision = std::to_string(view.topology_revision);
  report.graph = session.graph();
  report.slot_count = slots.next_slot;
  report.tombstone_count = view_state_u32(slots.tombstone_count);
  report.live_count = report.slot_count - std::min(report.slot_count, report.tombstone_count);
  report.link_count = view_state_u32(slots.edges.size());
  report.last_slice = view.last_slice;
  report.bounds = response_bounds_for(session.query_timeout().secs);
  report.layout_kernel = view.layout_kernel;
  report.geometry_caveat = std::string(geometry_caveat_for(view.layout_kernel));
  return report;
}

std::expected<ActionOutcome, CoreError> session_run_request(Session& session,
                                                            const Request& request) {
  if (!request_is_view_changing(request)) return session_apply_action(session, request);
  TARNEL_TRY(CompletedChange change,
             session_submit_shared_request(session, SharedRequest{request, MutationOptions{}}));
  TARNEL_TRY(PublishedChange published, session_commit_view(session, std::move(change)));
  return std::move(published.outcome);
}

}  // namespace tarnel::visual
